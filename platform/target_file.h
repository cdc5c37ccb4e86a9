// An output file of an extraction: a file named by outside input (a name
// stored in an archive), created or replaced inside one folder.
//
// The open never follows a symbolic link, neither at the file itself nor at
// a folder on the way to it, so the file lands inside the folder it was meant
// for. It never empties the file that must be kept (the archive being read):
// that is compared by identity on the opened file before anything changes.
// A failed call leaves its reason in the thread's last error
// (platform/system_error.h).
#ifndef TESSIVAL_PLATFORM_TARGET_FILE_H_
#define TESSIVAL_PLATFORM_TARGET_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_identity.h"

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
    kCreated,      // there was no file of that name; a new one was made
    kReplaced,     // an existing file was emptied, to be written anew
    kFailed,       // the system refused (a missing folder, no permission...)
    kIsLink,       // a symbolic link at the path or at a folder on the way
    kIsProtected,  // the path leads to the file that must be kept; untouched
    kReadOnly,     // an existing file that nobody may write; untouched
    kNotRegular,   // an existing folder, device or pipe; untouched
  };

  TargetFile() = default;
  // Closes a file still open, keeping what was written.
  ~TargetFile();
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  // Opens `folder` + `relativePath` for writing. `folder` is empty (the
  // current folder) or ends with the separator; it is the user's own choice
  // and is taken as it is. `relativePath` uses '/' between its parts; no
  // folder of it is created, and none may be a symbolic link. New files get
  // the usual read and write permissions, less the user's umask.
  OpenResult Open(const std::string& folder, const std::string& relativePath, const FileIdentity& mustNotBe);
  bool IsOpen() const { return m_hFile >= 0; }
  const std::string& Path() const { return m_path; }

  // Writes all `length` bytes, or returns false.
  bool Write(const void* bytes, size_t length);
  // Sets the last-write time to `local`, read as local time through the
  // machine's time zone; the last-access time is left as it is. Where the
  // system keeps a settable creation time, it gets the same value. False
  // when the system refuses; the file's times then stay as they were.
  bool SetLastWriteTimeLocal(const CalendarTime& local);
  // Gives the file those of `attributes` (kAttribute... bits) that the
  // system knows. False when the system refuses.
  bool ApplyAttributes(uint32_t attributes);
  // Closes; false when the system reports that written data may be lost.
  bool Close();
  // Closes and removes the file when Open created it; a replaced file stays
  // (what it held before is gone already). Reports nothing.
  void Abandon();

 private:
  intptr_t m_hFile = -1;
  bool m_bCreated = false;
  std::string m_path;
  // The folder holding the file, kept open so that Abandon removes exactly
  // the file that was made even if a folder on the way is renamed meanwhile.
  intptr_t m_hFolder = -1;
  std::string m_leafName;
};

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_TARGET_FILE_H_
