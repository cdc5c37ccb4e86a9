// An output file of an extraction: a file named by outside input (a name
// stored in an archive), put in place inside one folder.
//
// Nothing is written at the target's name until the file is complete: the
// bytes go to a temporary file beside it (hidden, named
// `.NAME.tessival-XXXXXX`), removed on an interrupt (platform/
// interrupt_cleanup.h) while it exists, and renamed to the target's name by
// Commit. A file that bears that name already is compared with the
// temporary: the same bytes leave it as it is; other bytes leave it
// untouched unless the caller asks for it to be replaced.
//
// Neither the open nor the commit follows a symbolic link, at the target or
// at a folder on the way to it, so the file lands inside the folder it was
// meant for; a link at the target is refused, whatever the caller asks. The
// file that must be kept (the archive being read) is never replaced; it is
// recognised by identity. A failed call leaves its reason in the thread's
// last error (platform/system_error.h).
#ifndef TESSIVAL_PLATFORM_TARGET_FILE_H_
#define TESSIVAL_PLATFORM_TARGET_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "platform/interrupt_cleanup.h"

namespace platform {

// A date and time on the calendar, without a time zone.
struct CalendarTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to the month's length
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// A file's attributes, as Windows names them (and archives store them).
inline constexpr uint32_t kAttributeReadOnly = 0x01;
inline constexpr uint32_t kAttributeHidden = 0x02;
inline constexpr uint32_t kAttributeSystem = 0x04;
inline constexpr uint32_t kAttributeArchive = 0x20;

class TargetFile {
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
    kFailed,         // closing or renaming failed
  };

  TargetFile() = default;
  // Removes a temporary that was not committed.
  ~TargetFile();
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  // Makes the temporary for `folder` + `relativePath`. `folder` is empty (the
  // current folder) or ends with the separator; it is the user's own choice
  // and is taken as it is. `relativePath` uses '/' between its parts; no
  // folder of it is created, and none may be a symbolic link. The written
  // file gets the usual read and write permissions, less the user's umask;
  // one that replaces a file gets the permission bits of that file. On
  // Windows a `relativePath` holding a character that no file name there
  // holds (':', '<', '>', '"', '|', '?', '*' or a control character) is
  // kFailed (an invalid name) before anything is made.
  OpenResult Open(const std::string& folder, const std::string& relativePath, const FileIdentity& mustNotBe);
  bool IsOpen() const { return m_hFile >= 0; }
  // The target's path (not the temporary's).
  const std::string& Path() const { return m_path; }

  // Writes all `length` bytes, or returns false.
  bool Write(const void* bytes, size_t length);
  // Sets the last-write time to `local`, read as local time through the
  // machine's time zone; the last-access time is left as it is. Where the
  // system keeps a settable creation time, it gets the same value. False
  // when the system refuses; the file's times then stay as they were.
  bool SetLastWriteTimeLocal(const CalendarTime& local);
  // Gives the file those of `attributes` (kAttribute... bits) that the
  // system knows. False when the system refuses. (Windows gives them when
  // the file takes its name: until then the temporary stays hidden and
  // writable.)
  bool ApplyAttributes(uint32_t attributes);

  // Closes the written file and settles the target: see CommitResult. With
  // `replaceDiffering` a file of other bytes is replaced (read-only or not);
  // a link never is. When the written file takes a name that no file bore
  // (kCreated) and `armTarget` is given, the target is armed on it for
  // removal on an interrupt from the moment it bears the name, with no gap;
  // the caller disarms it. In every case but kCreated and kReplaced the
  // temporary is removed.
  CommitResult Commit(bool replaceDiffering, RemoveOnInterrupt* armTarget);
  // After kDiffers: the file left untouched has no write permission.
  bool ExistingIsReadOnly() const { return m_bExistingReadOnly; }

  // After an Open that found a regular file at the target's name: who that
  // file is; unknown when none was there. (On a file system that takes
  // names differing in case for one, another name may lead there.)
  const FileIdentity& ExistingIdentity() const { return m_existing; }
  // After Commit: who bears the name now, the written file (kCreated,
  // kReplaced) or the one left as it is (kIdentical); unknown otherwise or
  // when the system cannot say.
  const FileIdentity& PlacedIdentity() const { return m_placed; }

  // Closes and removes the temporary; the target is untouched. Reports
  // nothing.
  void Abandon();

 private:
  intptr_t m_hFile = -1;
  std::string m_path;
  // The folder holding the target, kept open so that the temporary and the
  // target are reached there even if a folder on the way is renamed
  // meanwhile.
  intptr_t m_hFolder = -1;
  std::string m_leafName;
  std::string m_tempName;
  FileIdentity m_mustNotBe;
  FileIdentity m_existing;
  FileIdentity m_written;
  FileIdentity m_placed;
  bool m_bExistingReadOnly = false;
  // Windows: the attributes the file takes at Commit (POSIX gives them at
  // once).
  uint32_t m_nAttributes = 0;
  RemoveOnInterrupt m_armedTemp;
};

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_TARGET_FILE_H_
