// The system-independent half of CStdioFile: buffering, the temporary's
// name, finishing, putting in place or removing it, and the exception.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/text_file.h"
#include "platform/file_system.h"
#include "platform/system_error.h"
#include "platform/temporary_name.h"

namespace platform {

CFileException::CFileException(std::string path, std::string operation, std::string reason)
    : m_path(std::move(path)), m_operation(std::move(operation)), m_reason(std::move(reason)) {
  m_what = m_path + ": " + m_operation + ": " + m_reason;
}

CStdioFile::~CStdioFile() { Abandon(); }

std::string CStdioFile::NewTemporaryPath(const std::string& path, std::string_view separators) {
  const size_t slash = path.find_last_of(separators);
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, nameAt) + TemporaryNameFor(std::string_view(path).substr(nameAt));
}

void CStdioFile::WriteString(std::string_view text) {
  if (m_nUsed + text.size() > kBufferSize) {
    HandOver();
    // A text larger than the buffer goes out directly, without a copy, once
    // what went before it is written.
    if (text.size() >= kBufferSize) {
      WaitForBehind();
      m_nHandedOut += text.size();
      WriteOut(text.data(), text.size());
      return;
    }
  }
  std::memcpy(m_buffer.get() + m_nUsed, text.data(), text.size());
  m_nUsed += text.size();
}

char* CStdioFile::Reserve(size_t room) {
  if (m_nUsed + room > kBufferSize) HandOver();
  return m_buffer.get() + m_nUsed;
}

void CStdioFile::Flush() {
  // The caller waits for these bytes anyway: they are written here, and a
  // file that never filled its buffer never starts a thread.
  WaitForBehind();
  if (m_nUsed == 0) return;
  const size_t used = m_nUsed;
  m_nUsed = 0;  // a failed write does not get retried
  m_nHandedOut += used;
  WriteOut(m_buffer.get(), used);
}

void CStdioFile::HandOver() {
  if (m_nUsed == 0) return;
  const size_t used = m_nUsed;
  m_nUsed = 0;  // a failed write does not get retried
  m_nHandedOut += used;
  if (m_bWritingBehind) {
    // Without memory for the second buffer or a thread, the file is
    // written in the call, as any other.
    if (!m_spare) m_spare.reset(new (std::nothrow) char[kBufferSize]);
    if (m_spare && !m_behind) {
      m_behind = std::make_unique<JobThread>();
    }
    const char* const bytes = m_buffer.get();
    if (m_spare && m_behind->Post([this, bytes, used] { WriteOut(bytes, used); })) {
      std::swap(m_buffer, m_spare);
      return;
    }
  }
  WriteOut(m_buffer.get(), used);
}

void CStdioFile::WaitForBehind() {
  if (m_behind) m_behind->Wait();
}

void CStdioFile::DropBehind() {
  if (m_behind) m_behind->Drop();
}

void CStdioFile::Finish() {
  if (!IsOpen()) return;
  try {
    Flush();
  } catch (...) {
    RemoveTemporary();
    throw;
  }
  CloseFlushed();
}

void CStdioFile::MoveIntoPlace() {
  Finish();
  if (m_temporaryPath.empty()) return;
  if (!RenameOverFinal()) {
    const std::string reason = LastErrorText();
    RemoveTemporary();
    throw CFileException(m_path, "cannot rename into place", reason);
  }
  m_removeOnInterrupt.Disarm();
  m_temporaryPath.clear();
}

void CStdioFile::Close() {
  Finish();
  MoveIntoPlace();
}

void CStdioFile::Abandon() {
  m_nUsed = 0;
  RemoveTemporary();
}

void CStdioFile::RemoveTemporary() {
  const int saved = LastErrorCode();
  // The thread writing behind lets go of the file first.
  DropBehind();
  if (IsOpen()) CloseQuietly();
  m_hFile = -1;
  if (!m_temporaryPath.empty()) RemoveFile(m_temporaryPath);
  m_removeOnInterrupt.Disarm();
  m_temporaryPath.clear();
  SetLastErrorCode(saved);
}

std::string OpenRefusalText(CStdioFile::OpenResult result) {
  using Result = CStdioFile::OpenResult;
  switch (result) {
    case Result::kIsInput:
      return "would be the input file itself; it was left untouched";
    case Result::kIsLink:
      return "is a symbolic link; it was left untouched (-f replaces the link itself, never what it leads to)";
    case Result::kReadOnly:
      return "is read-only; it was left untouched";
    case Result::kNotRegular:
      return "is not a regular file; it was left untouched";
    case Result::kOpened:
    case Result::kFailed:
      break;
  }
  return LastErrorText();
}

}  // namespace platform
