// What one extraction of a cabinet is asked and what it did: the records
// that the caller (cabinet/cabinet.h), the decoders and the handling of each
// file (cabinet/cabinet_notify.h) share.
#ifndef TESSIVAL_CABINET_CABINET_EXTRACTION_H_
#define TESSIVAL_CABINET_CABINET_EXTRACTION_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/interrupt_cleanup.h"
#include "platform/leftover_temporaries.h"

// A file of the cabinet as the extraction left it.
struct ExtractedFile {
  enum class How {
    kCreated,    // no file bore its name; this extraction made it
    kIdentical,  // a file of the same bytes was there and was left as it is
    kReplaced,   // a file of other bytes was there and was replaced (force)
  };
  // Where it is, relative to the cabinet's folder ('/' between parts), as
  // the stored name gives it.
  std::string name;
  How how = How::kCreated;
  // Who the file at that name is; unknown when the system could not say.
  platform::FileIdentity identity;
  // Armed for removal on an interrupt, for a created file that the caller
  // asked to keep armed (CabinetExtraction::keepArmed); otherwise unarmed.
  std::unique_ptr<platform::RemoveOnInterrupt> armed;
};

// What the caller asks of one extraction, and what it did.
struct CabinetExtraction {
  // A created file whose name this accepts stays armed for removal on an
  // interrupt from the moment it takes its name until the caller disarms
  // it (or drops this object). Empty: none.
  std::function<bool(const std::string& name)> keepArmed;
  // Told of each such file as soon as it has its name (and is listed in
  // `files`), and of each that the extraction removes again (before it
  // leaves `files`). Empty: nobody is told.
  std::function<void(const ExtractedFile& file)> placed;
  std::function<void(const ExtractedFile& file)> removed;
  // The files written or found in place, in the cabinet's order; after a
  // failure, those before it.
  std::vector<ExtractedFile> files;
  // Told how far the cabinet has been read: `done` of `total` bytes. Called
  // on every read, so it must be cheap. Empty: nobody is told.
  std::function<void(uint64_t done, uint64_t total)> progress;
  // The temporaries that runs which did not finish left of the files
  // extracted, found as each was made (platform/leftover_temporaries.h),
  // for the caller to tell; after a failure, those found before it.
  std::vector<platform::LeftoverTemporary> leftovers;
};

#endif  // TESSIVAL_CABINET_CABINET_EXTRACTION_H_
