// The output text file: ORG files are written through it, byte for byte.
//
// Bytes go to disk exactly as given (no line-end or character translation),
// collected in large blocks. A failed write or close raises CFileException,
// the one error in the system that travels as an exception: it ends the
// batch (see batch/batch_driver.h).
#ifndef TESSIVAL_PLATFORM_TEXT_FILE_H_
#define TESSIVAL_PLATFORM_TEXT_FILE_H_

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_identity.h"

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
    kFailed,   // the system refused; the reason is the thread's last error
    kIsInput,  // the path names the file that must not be overwritten; it is untouched
  };

  // Bytes collected before they go to the system in one write.
  static constexpr size_t kBufferSize = 1 << 20;

  CStdioFile() = default;
  // Closes a file still open, dropping any error: the destructor runs while
  // an exception passes, and the first error is the one to report.
  ~CStdioFile();
  CStdioFile(const CStdioFile&) = delete;
  CStdioFile& operator=(const CStdioFile&) = delete;

  // Creates the file at `path` for writing, or empties an existing one. When
  // `path` leads to the same file as `mustNotBe`, nothing is changed and
  // kIsInput is returned; the comparison is by identity, not by name, and is
  // made on the opened file before it is emptied.
  OpenResult Open(const std::string& path, const FileIdentity& mustNotBe);
  bool IsOpen() const;

  // Appends `text`. Throws CFileException when the system refuses a write.
  void WriteString(std::string_view text);
  // For text made in place: room for `room` bytes (at most kBufferSize)
  // after the bytes collected so far, flushing them first when it would not
  // fit (which may throw CFileException). The room holds no defined bytes
  // and is part of the file only once committed; it stays valid until the
  // next call that writes.
  char* Reserve(size_t room);
  // Appends the first `used` bytes of the last reserved room (used <= room).
  void Commit(size_t used) { m_nUsed += used; }
  // Hands all collected bytes to the system. Throws CFileException.
  void Flush();
  // Flush, then close. Throws CFileException; the file is closed either way.
  void Close();
  // Closes without flushing and removes the file: for an output that must
  // not be left behind half written. Reports nothing.
  void Abandon();

  const std::string& Path() const { return m_path; }

 private:
  void WriteOut(const char* bytes, size_t length);

  intptr_t m_hFile = -1;
  std::string m_path;
  std::unique_ptr<char[]> m_buffer;
  size_t m_nUsed = 0;
};

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_TEXT_FILE_H_
