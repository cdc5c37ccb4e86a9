// Why an entry was not converted, or what a warning is about: a stable code
// beside the text. The text is for people and may be reworded; the code is
// for scripts (the command's report writes it beside the text) and never
// changes once given. A code is set where the failure is found and carried
// with its text, never worked out from the text.
#ifndef TESSIVAL_CORE_REASON_H_
#define TESSIVAL_CORE_REASON_H_

#include <string>
#include <string_view>

enum class ReasonCode {
  // The input
  kNotFound,          // no file at the name
  kPermissionDenied,  // the system does not let it be read
  kLocked,            // held by another program or another run
  kNotRegularFile,    // a folder, pipe, device or socket
  kBecameShorter,     // cut short by another program while it was read
  kEmptyFile,         // a frame stream of no bytes
  kCannotRead,        // any other failure of the system to read it
  kTooManyRecords,    // more pulse records than can be counted
  kOutOfMemory,
  // The outputs
  kCannotCreate,    // the system refused to make an output file
  kIsInput,         // an output's name leads to the input itself
  kSymbolicLink,    // a symbolic link at an output's name
  kReadOnlyTarget,  // a read-only file at an output's name
  kWrittenThisRun,  // an output of another entry of this run at the name
  kDiffers,         // an extracted file's name holds other bytes
  kNamesMeet,       // entries that would write the same output
  kWriteFailed,     // an output could not be written or put in place
  kInterrupted,     // the run was interrupted while the entry ran
  kOutsideOutputFolder,  // a path that would be kept above the output folder
  // The cabinet
  kNotACabinet,        // damaged, not a cabinet, or one the library cannot read
  kCabinetSet,         // part of a cabinet set
  kStoredNameRefused,  // a stored name that must not be written as it stands
  kMemberMissing,      // no pulse record file of the cabinet's name in it
  // The list
  kNotAWaveformFile,
  kSameBaseName,  // dropped: a later entry of its base name is converted
  // Pictures
  kPictureNotWritten,
  // Warnings
  kRecordCutShort,    // a size that is no whole number of records
  kNoOrgLine,         // converted, but nothing to write
  kLeftByEarlierRun,  // what a run that did not finish left, found here
  kCannotRemove,      // a file of this run that stays, or a note not kept
  kFilesStay,         // a cabinet's other extracted files stay
  kDrawnAlone,        // a channel's picture drawn without its partner (--pair)
  kLineSkipped,       // a line a picture leaves out (tessival plot, which has no report)
};

// The code's stable name: "not_found", "names_meet", ...
std::string_view CodeName(ReasonCode code);

// A reason as a layer above the system returns it, to be told further.
struct Reason {
  ReasonCode code = ReasonCode::kCannotRead;
  std::string text;
};

#endif  // TESSIVAL_CORE_REASON_H_
