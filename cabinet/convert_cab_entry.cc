#include "cabinet/convert_cab_entry.h"

#include "batch/batch_driver.h"
#include "cabinet/cabinet.h"
#include "pl1/convert_pl1_file.h"
#include "platform/file_ops.h"

namespace {

// The entry's last three characters give way to the pulse record suffix.
constexpr size_t kSuffixLength = 3;
constexpr const char kPl1Suffix[] = "pl1";

}  // namespace

void ConvertCabEntry(std::string& entry, CBatchDriver& dlg) {
  const std::string pl1Path =
      entry.substr(0, entry.size() > kSuffixLength ? entry.size() - kSuffixLength : 0) + kPl1Suffix;
  // A pulse record file that was there before the extraction is the user's:
  // it is converted, but never deleted afterwards.
  const bool pl1Existed = platform::PathExists(pl1Path);

  CCabinet cabinet;
  std::string why;
  if (!cabinet.Extract(entry, &why)) {
    dlg.FrontEnd().ReportProblem(entry, "not extracted: " + why);
    return;
  }
  entry = pl1Path;
  const std::string extracted = entry;
  // A CFileException passes on and leaves the extracted file in place.
  ConvertPl1File(dlg, entry);
  // A failed deletion is of no consequence to the conversion.
  if (!pl1Existed) platform::DeleteFile(extracted);
}
