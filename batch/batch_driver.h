// The batch driver: the logic behind the dialog's import and export buttons.
//
// CBatchDriver plays the dialog's part for the converters: it owns the input
// list and the state that lives as long as the dialog (the DBT reader and the
// two channel sample lists), and it reports to a front end through
// RefreshControls. A front end makes one, hands it the user's selection with
// ImportPaths and starts a batch with ConvertAll.
#ifndef TESSIVAL_BATCH_BATCH_DRIVER_H_
#define TESSIVAL_BATCH_BATCH_DRIVER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "batch/front_end.h"
#include "batch/input_list.h"
#include "dbt/dbt_reader.h"

// The mark of a converted entry.
inline constexpr const char kMarkConverted[] = "成功转换：";

class CBatchDriver {
 public:
  explicit CBatchDriver(IFrontEnd& frontEnd) : m_frontEnd(frontEnd) {}
  CBatchDriver(const CBatchDriver&) = delete;
  CBatchDriver& operator=(const CBatchDriver&) = delete;

  // Replaces the input list with `paths` (in the order given), sorts it,
  // drops entries that share a base name, and refreshes (false, true).
  void ImportPaths(const std::vector<std::string>& paths);

  // Converts every entry once, in list order. A CFileException raised by a
  // converter (an ORG file that cannot be written or closed) is not caught:
  // it ends the batch at that entry, later entries are not visited, and the
  // closing refresh is not made.
  void ConvertAll();

  // Dispatches one entry by its last three characters, upper-cased.
  void ConvertEntry(std::string& entry);

  // Enables import when not busy; export when not busy, offered and the list
  // is not empty; rebuilds the rows from the input list.
  void RefreshControls(bool busy, bool offerExport);

  const InputList& Entries() const { return m_inputList; }
  IFrontEnd& FrontEnd() { return m_frontEnd; }

  // Owned for the dialog's whole life; carried from one DBT file to the next.
  CDbtReader m_dbtReader;
  // Raw samples (value = raw / 100) of the two channels since the last
  // header frame; see dbt/.
  std::vector<uint32_t> m_hSamples;
  std::vector<uint32_t> m_lSamples;

 private:
  IFrontEnd& m_frontEnd;
  InputList m_inputList;
};

// Puts `mark` directly in front of the entry's current text.
void MarkEntry(std::string& entry, const char* mark);

#endif  // TESSIVAL_BATCH_BATCH_DRIVER_H_
