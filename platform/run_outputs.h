// The files one run of the batch has put in place: its ORG files and what
// its extractions wrote. None of them is replaced by a later output of the
// same run: two outputs that meet in a way the batch could not see ahead (a
// cabinet's member of an ORG file's name, names a file system takes for
// one) are refused rather than one silently taking the other's place.
//
// A run is the life of a RunOutputs object (the batch driver makes one per
// batch, so that a second batch of the dialog may replace the first's
// files, as a second command would); outside one, nothing is recorded and
// nothing refused. The record is shared by the batch's threads.
#ifndef TESSIVAL_PLATFORM_RUN_OUTPUTS_H_
#define TESSIVAL_PLATFORM_RUN_OUTPUTS_H_

#include "platform/file_identity.h"

namespace platform {

class RunOutputs {
 public:
  // Starts the run; one at a time.
  RunOutputs();
  // Ends it, forgetting its files.
  ~RunOutputs();
  RunOutputs(const RunOutputs&) = delete;
  RunOutputs& operator=(const RunOutputs&) = delete;
};

// Whether `file` is one the run in progress put in place; false outside a
// run and for an unknown identity.
bool IsOutputOfThisRun(const FileIdentity& file);

// Records `file`, just put in place, for the run in progress (if any).
void NoteOutputOfThisRun(const FileIdentity& file);

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_RUN_OUTPUTS_H_
