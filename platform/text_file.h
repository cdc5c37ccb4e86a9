// The output text file: ORG files are written through it, byte for byte.
//
// Bytes go to disk exactly as given (no line-end or character translation),
// collected in large blocks. They go to a temporary file beside the final
// name, a hidden one that says what it is (".NAME.tessival-XXXXXX" for
// NAME), removed should the process be interrupted (platform/
// interrupt_cleanup.h). Only once it is complete, written and closed
// without error, does it take the final name, in one rename: until then a
// file already there is untouched, and a failure of any kind (a file error,
// an exception passing through, the object going without MoveIntoPlace)
// removes the temporary and leaves that file as it was. Because the name is
// replaced rather than the file opened, a hard link at the final name is
// detached, never written through.
//
// A temporary that the system refuses to remove on the way out (its folder
// turned read-only meanwhile) is named: in the CFileException's reason, and
// by LeftBehindText after Abandon. The temporaries that runs which did not
// finish left of the same output are removed first (Leftovers).
//
// A failed write, close or rename raises CFileException, the one error in
// the system that travels as an exception: it ends the batch (see
// batch/batch_driver.h). By default the call that hands bytes to the system
// raises it; a file written behind (SetWritingBehind) raises a failed
// write of a full buffer at the next call that hands bytes over, or at
// Flush, Finish or Close.
#ifndef TESSIVAL_PLATFORM_TEXT_FILE_H_
#define TESSIVAL_PLATFORM_TEXT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"
#include "platform/leftover_temporaries.h"
#include "platform/temporary_file.h"

namespace platform {

class CFileException : public std::exception {
 public:
  CFileException(std::string path, std::string operation, std::string reason);
  const std::string& Path() const { return m_path; }
  const std::string& Operation() const { return m_operation; }
  const std::string& Reason() const { return m_reason; }
  // "PATH: OPERATION: REASON"
  const char* what() const noexcept override { return m_what.c_str(); }

 private:
  std::string m_path;
  std::string m_operation;
  std::string m_reason;
  std::string m_what;
};

class CStdioFile {
 public:
  enum class OpenResult {
    kOpened,
    // The system refused (a missing folder, a folder that may not be
    // written, a file that may not be written, a folder at the name: "Is a
    // directory"); the reason is the thread's last error.
    kFailed,
    kIsInput,     // the name leads to the file that must not be overwritten
    kIsLink,      // a symbolic link at the name, and links are refused
    kReadOnly,    // an existing file that nobody may write
    kNotRegular,  // an existing device, pipe or socket at the name
    // A file this run put in place (platform/run_outputs.h); untouched.
    kWrittenThisRun,
  };
  // What to do with a symbolic link at the final name: refuse it, or replace
  // the link itself (never what it leads to).
  enum class Links { kRefuse, kReplace };

  // Bytes collected before they go to the system in one write.
  static constexpr size_t kBufferSize = 1 << 20;

  CStdioFile();
  // Abandon(): a file not moved into place is removed, dropping any error
  // (the destructor runs while an exception passes, and the first error is
  // the one to report).
  ~CStdioFile();
  CStdioFile(const CStdioFile&) = delete;
  CStdioFile& operator=(const CStdioFile&) = delete;

  // Makes the temporary for the file to be named `path`; anything at `path`
  // is left as it is. Refused, with nothing made, in this order: a name
  // that leads to the same file as `mustNotBe` (compared by identity,
  // following links; also when links are replaced), a symbolic link unless
  // `links` is kReplace, a folder, a device, pipe or socket, an existing
  // file without any write permission (whoever the caller is), and one that
  // the caller may not write (the system's reason). The file that `path`
  // names becomes a new one: it gets the mode a newly created file gets
  // (the usual read and write permissions, less the umask), or the
  // permission bits (and, where the system lets the caller keep them, the
  // owner and group) of the regular file it replaces. An unfinished file of
  // an earlier Open is abandoned first.
  OpenResult Open(const std::string& path, const FileIdentity& mustNotBe, Links links = Links::kRefuse);
  // What Open would find at `path` now, making nothing: kOpened when it
  // would make the file (a plan of what a run would do, which a later
  // change of the folder may still overturn).
  static OpenResult LookBeforeOpen(const std::string& path, const FileIdentity& mustNotBe,
                                   Links links = Links::kRefuse);
  bool IsOpen() const { return m_temporary.IsOpen(); }
  // What the last Open found of the temporaries that runs which did not
  // finish left at `path` (platform/leftover_temporaries.h), for the caller
  // to tell; Open looks only once it is to make the file.
  const std::vector<LeftoverTemporary>& Leftovers() const { return m_leftovers; }

  // Written behind: a full buffer goes to a thread of the file's own, which
  // writes it while the caller fills a second one (two buffers, not one),
  // and texts taken over (WriteTakingOver) queue for it in order too. For a
  // large output made by a busy caller. Kept from one Open to the
  // next; set it before writing.
  void SetWritingBehind(bool on) { m_bWritingBehind = on; }

  // Appends `text`. Throws CFileException when the system refuses a write.
  void WriteString(std::string_view text);
  // Appends the bytes of `text` from `from` on, as WriteString does. A
  // file written behind takes a large text over as it is, to be written
  // from its own memory, sparing the copy; `text` is left empty either way,
  // possibly with the memory of a text taken before and written since.
  void WriteTakingOver(std::string& text, size_t from);
  // For text made in place: room for `room` bytes (at most kBufferSize)
  // after the bytes collected so far, flushing them first when it would not
  // fit (which may throw CFileException). The room holds no defined bytes
  // and is part of the file only once committed; it stays valid until the
  // next call that writes.
  char* Reserve(size_t room);
  // Appends the first `used` bytes of the last reserved room (used <= room).
  void Commit(size_t used) { m_nUsed += used; }
  // Hands all collected bytes to the system, and waits for those handed to
  // a thread before (written behind). Throws CFileException.
  void Flush();

  // Flush, then close the temporary: the file is complete, not yet under
  // its name. Throws CFileException (on Windows also when the temporary
  // stays hidden), and then the temporary is gone.
  void Finish();
  // Renames the finished temporary over the final name (finishing it first
  // if need be). A failed rename throws CFileException and removes the
  // temporary; the final name is then as it was.
  void MoveIntoPlace();
  // Finish, then MoveIntoPlace: for a file that stands alone.
  void Close();
  // Closes without flushing and removes the temporary, whether finished or
  // not; the final name is as it was. Reports nothing: a temporary that
  // stays is told by LeftBehindText.
  void Abandon();
  // After a removal of the temporary that failed: "the temporary PATH could
  // not be removed: REASON", to follow a message; empty when none stays.
  const std::string& LeftBehindText() const { return m_temporary.LeftBehindText(); }

  // The bytes appended since Open: once the file is in place, its size.
  uint64_t BytesWritten() const { return m_nHandedOut + m_nUsed; }

  // The final name, as given to Open.
  const std::string& Path() const { return m_path; }
  // The temporary's name while there is one, else empty.
  const std::string& TemporaryPath() const { return m_temporary.Path(); }

 private:
  // Writes all `length` bytes; throws CFileException.
  void WriteOut(const char* bytes, size_t length);
  // Closes the flushed temporary (Windows first clears its hidden
  // attribute); throws CFileException, the temporary then removed.
  void CloseFlushed();
  // Hands the collected bytes on (to the thread, when written behind, else
  // to the system) and empties the buffer.
  void HandOver();
  // Makes and starts the thread that writes behind; false without one.
  bool StartBehind();
  // Waits for the bytes handed to the thread; raises their failure.
  void WaitForBehind();
  // The same, forgetting a failure: for a file being given up.
  void DropBehind();
  // Closes the temporary if it is open and removes it; the thread's last
  // error is kept.
  void RemoveTemporary();
  // `reason`, followed by LeftBehindText when a temporary stays.
  std::string WithLeftBehind(const std::string& reason) const;

  std::string m_path;
  TemporaryFile m_temporary;
  // Who the temporary is, and the file once it has its name.
  FileIdentity m_identity;
  std::vector<LeftoverTemporary> m_leftovers;
  std::unique_ptr<char[]> m_buffer;
  bool m_bWritingBehind = false;
  // Written behind: the thread with the bytes handed to it, in order.
  class Behind;
  std::unique_ptr<Behind> m_behind;
  size_t m_nUsed = 0;
  uint64_t m_nHandedOut = 0;  // bytes handed to the system since Open
};

// Why Open did not open, worded to follow the name in a message ("is
// read-only; it was left untouched"); for kFailed (and kOpened), the
// thread's last error.
std::string OpenRefusalText(CStdioFile::OpenResult result);

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_TEXT_FILE_H_
