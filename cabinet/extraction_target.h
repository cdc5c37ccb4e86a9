// How an extracted file takes its place: the archive's rules over the
// system's steps (platform/target_file.h).
//
// Nothing is written at the target's name until the file is complete; it is
// written beside it under a temporary name, removed on an interrupt. A file
// that bears the target's name already is compared with the written one
// once that is complete: the same bytes leave it as it is; other bytes
// leave it untouched unless the caller asks for it to be replaced. A link
// at the target or on the way to it is refused, whatever the caller asks.
// The file that must be kept (the archive being read) is never replaced; it
// is recognised by identity. A failed call leaves its reason in the
// thread's last error (platform/system_error.h).
#ifndef TESSIVAL_CABINET_EXTRACTION_TARGET_H_
#define TESSIVAL_CABINET_EXTRACTION_TARGET_H_

#include <cstddef>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/interrupt_cleanup.h"
#include "platform/leftover_temporaries.h"
#include "platform/target_file.h"

class ExtractionTarget {
 public:
  enum class OpenResult {
    kOpened,       // the temporary is open for writing
    kFailed,       // the system refused (a missing folder, no permission, a folder at the target...)
    kIsLink,       // a symbolic link at the path or at a folder on the way
    kIsProtected,  // the path leads to the file that must be kept; untouched
    kNotRegular,   // an existing device, pipe or socket; untouched
  };

  enum class CommitResult {
    kCreated,    // no file bore the name; the written file took it
    kIdentical,  // a file of the same bytes bore the name; it was left as it is
    kReplaced,   // a file of other bytes bore the name and was replaced, as asked
    kDiffers,    // a file of other bytes bears the name; it was left untouched
    // The target changed since Open into one of these; it was left untouched.
    kIsLink,
    kIsProtected,
    kNotRegular,
    kCannotCompare,  // the existing file could not be read
    // A file this run put in place bears the name (platform/run_outputs.h):
    // not replaced, whatever is asked; left untouched.
    kWrittenThisRun,
    kFailed,         // closing or renaming failed
  };

  // Makes the temporary for `folder` + `relativePath` (as platform::
  // TargetFile::Reach takes them). The written file gets the usual read and
  // write permissions, less the user's umask; one that replaces a file gets
  // the permission bits of that file.
  OpenResult Open(const std::string& folder, const std::string& relativePath, const platform::FileIdentity& mustNotBe);
  bool IsOpen() const { return m_file.IsOpen(); }
  // The target's path (not the temporary's).
  const std::string& Path() const { return m_file.Path(); }
  // What Open found of the temporaries that runs which did not finish left
  // at the target, for the caller to tell.
  const std::vector<platform::LeftoverTemporary>& Leftovers() const { return m_file.Leftovers(); }

  // platform::TargetFile's, on the written file.
  bool Write(const void* bytes, size_t length) { return m_file.Write(bytes, length); }
  bool SetLastWriteTimeLocal(const platform::CalendarTime& local) { return m_file.SetLastWriteTimeLocal(local); }
  bool ApplyAttributes(const platform::FileAttributes& attributes) { return m_file.ApplyAttributes(attributes); }

  // Closes the written file and settles the target: see CommitResult. With
  // `replaceDiffering` a file of other bytes is replaced unless it is
  // read-only; a link never is. When the written file takes a name that no file bore
  // (kCreated) and `armTarget` is given, the target is armed on it for
  // removal on an interrupt from the moment it bears the name, with no gap;
  // the caller disarms it. In every case but kCreated and kReplaced the
  // temporary is removed.
  CommitResult Commit(bool replaceDiffering, platform::RemoveOnInterrupt* armTarget);
  // After kDiffers: the file left untouched has no write permission.
  bool ExistingIsReadOnly() const { return m_bExistingReadOnly; }

  // After an Open that found a regular file at the target's name: who that
  // file is; unknown when none was there. (On a file system that takes
  // names differing in case for one, another name may lead there.)
  const platform::FileIdentity& ExistingIdentity() const { return m_existing; }
  // After Commit: who bears the name now, the written file (kCreated,
  // kReplaced) or the one left as it is (kIdentical); unknown otherwise or
  // when the system cannot say.
  const platform::FileIdentity& PlacedIdentity() const { return m_placed; }

  // After a Commit that did not put the file in place, or an Abandon: "the
  // temporary PATH could not be removed: REASON" when the temporary stays
  // (its folder turned read-only, say), to follow the message of what
  // failed; empty otherwise.
  const std::string& LeftBehindText() const { return m_file.LeftBehindText(); }

  // Closes and removes the temporary; the target is untouched. Reports
  // nothing (LeftBehindText).
  void Abandon() { static_cast<void>(m_file.Abandon()); }

 private:
  // The rounds of Commit once the written file is complete.
  CommitResult PutInPlace(bool replaceDiffering, platform::RemoveOnInterrupt* armTarget);

  platform::TargetFile m_file;
  platform::FileIdentity m_mustNotBe;
  platform::FileIdentity m_existing;
  platform::FileIdentity m_placed;
  bool m_bExistingReadOnly = false;
};

#endif  // TESSIVAL_CABINET_EXTRACTION_TARGET_H_
