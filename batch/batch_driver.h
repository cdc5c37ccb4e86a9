// The batch driver: the logic behind the dialog's import and export buttons.
//
// CBatchDriver plays the dialog's part for the converters: it owns the input
// list and the state that lives as long as the dialog (the DBT reader and the
// two channel sample lists), dispatches each entry to the converter of its
// kind (batch/input_kinds.h), marks the entry with the outcome the converter
// returns, and tells its front end of each entry (core/front_end.h). A front
// end with buttons and list rows (the dialog) also hands it those, which
// RefreshControls keeps in step with the list (core/dialog_controls.h). A
// front end makes one, gives it the options (batch/batch_options.h checks a
// user's), hands it the user's selection with ImportPaths and starts a batch
// with ConvertAll.
#ifndef TESSIVAL_BATCH_BATCH_DRIVER_H_
#define TESSIVAL_BATCH_BATCH_DRIVER_H_

#include <string>
#include <vector>

#include "batch/batch_error.h"
#include "batch/input_kinds.h"
#include "batch/input_list.h"
#include "core/conversion_options.h"
#include "core/dialog_controls.h"
#include "core/entry_outcome.h"
#include "core/front_end.h"

class CBatchDriver {
 public:
  explicit CBatchDriver(IFrontEnd& frontEnd, ConversionOptions options = {})
      : m_frontEnd(frontEnd), m_options(options) {}
  // For a front end with controls to keep in step with the list.
  CBatchDriver(IFrontEnd& frontEnd, IDialogControls& controls, ConversionOptions options = {})
      : m_frontEnd(frontEnd), m_pControls(&controls), m_options(options) {}
  CBatchDriver(const CBatchDriver&) = delete;
  CBatchDriver& operator=(const CBatchDriver&) = delete;

  // The options of the batches from now on (batch/batch_options.h reads and
  // checks a user's); not while a batch runs.
  void SetOptions(const ConversionOptions& options) { m_options = options; }

  // Replaces the input list with `paths` (in the order given), sorts it,
  // drops entries that share a base name, and refreshes (false, true).
  void ImportPaths(const std::vector<std::string>& paths);

  // Converts every entry once, in list order, telling the front end of each
  // as it starts and as it finishes. An entry of no kind is refused as
  // ConvertEntry refuses it. With an output folder, entries whose ORG files
  // would bear the same name there are all refused first (not converted,
  // kUnmarked, each named with the others), and the rest go on.
  // A front end that requests a stop after an entry ends the batch there:
  // later entries are not visited; the closing refresh is made. An ORG
  // file that cannot be written or closed raises CBatchFileError, which is
  // not caught: it ends the batch at that entry, later entries are not
  // visited, and the closing refresh is not made. Memory that runs out
  // outside a conversion's own care once the first entry has started ends
  // the batch the same way (OutOfMemoryError, batch/batch_error.h); before
  // that (the refusals, the lanes), std::bad_alloc passes on.
  //
  // With more than one job (the options' jobs), entries run on that many
  // threads, those of one lane (batch/batch_lanes.h) one after another in
  // list order; each thread takes the first entry in list order whose lane
  // is free. The front end is told of each entry, one call at a time, in
  // list order once it and every entry before it are done (the order of
  // calls is the one above; see IFrontEnd::EntryTimed), and of the batch's
  // progress as it goes (BatchProgress). A stop request, or a file error
  // (caught, and told as EntryFileError), starts no more entries; those
  // running finish and are told; entries never started are not told of.
  // Memory that runs out for an entry outside its conversion's own care is
  // told as that entry's file error; memory that runs out while the front
  // end is told raises OutOfMemoryError once the threads have ended.
  // The closing refresh is made unless a file error ended the batch.
  void ConvertAll();

  // Dispatches one entry to the converter of its kind; an entry of none is
  // refused (the front end is told: EntryNotAWaveformFile) and kUnmarked. A
  // marked outcome puts its mark in front of the entry and refreshes (busy,
  // no export); kUnmarked leaves both alone. A file error raises
  // CBatchFileError.
  EntryOutcome ConvertEntry(std::string& entry);

  // Enables import when not busy; export when not busy, offered and the list
  // is not empty; rebuilds the rows from the input list. Without controls,
  // nothing.
  void RefreshControls(bool busy, bool offerExport);

  const InputList& Entries() const { return m_inputList; }

  // The ORG files the entry at `index` wrote, when it is marked converted
  // (a DBT entry's H file before its L file); empty when it is not, or
  // there is no such entry.
  std::vector<std::string> ConvertedOrgFiles(size_t index) const;

  // For each entry, why it is refused because another entry's ORG file
  // would bear the same name (in the output folder, or beside both inputs);
  // empty when it is not.
  std::vector<std::string> MeetingOutputs() const;

  // Owned for the dialog's whole life: what a kind carries from one of its
  // files to the next (the DBT reader and the two channel sample lists).
  CarriedState m_carried;

 private:
  // The converter of `kind`; its output file's error raised as the batch's.
  EntryOutcome Dispatch(const InputKind& kind, std::string& entry, IConversionReporter& reporter,
                        const ConversionOptions& options);
  // ConvertAll with more than one job, the entries in `lanes`
  // (batch/batch_lanes.h); false when a file error ended it.
  bool ConvertConcurrently(const std::vector<std::string>& refusals, const std::vector<size_t>& lanes);

  IFrontEnd& m_frontEnd;
  IDialogControls* m_pControls = nullptr;
  ConversionOptions m_options;
  InputList m_inputList;
};

// Puts `mark` directly in front of the entry's current text.
void MarkEntry(std::string& entry, const char* mark);

// For the tests of how a batch shares its threads out, which no result
// shows: with an observer set, each entry's options (the threads it may
// use, `jobs`) are handed to it as the entry's converter is called, on that
// entry's thread. None is set in the product; the setting holds for the
// whole process.
using EntryOptionsObserver = void (*)(const ConversionOptions& options);
void SetEntryOptionsObserverForTests(EntryOptionsObserver observer);

#endif  // TESSIVAL_BATCH_BATCH_DRIVER_H_
