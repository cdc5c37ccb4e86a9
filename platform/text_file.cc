// The system-independent half of CStdioFile: buffering, the temporary's
// name, and the exception.
#include <algorithm>
#include <cstring>

#include "platform/text_file.h"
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
    Flush();
    // A text larger than the buffer goes out directly, without a copy.
    if (text.size() >= kBufferSize) {
      m_nHandedOut += text.size();
      WriteOut(text.data(), text.size());
      return;
    }
  }
  std::memcpy(m_buffer.get() + m_nUsed, text.data(), text.size());
  m_nUsed += text.size();
}

char* CStdioFile::Reserve(size_t room) {
  if (m_nUsed + room > kBufferSize) Flush();
  return m_buffer.get() + m_nUsed;
}

void CStdioFile::Flush() {
  if (m_nUsed == 0) return;
  const size_t used = m_nUsed;
  m_nUsed = 0;  // a failed write does not get retried
  m_nHandedOut += used;
  WriteOut(m_buffer.get(), used);
}

void CStdioFile::Close() { MoveIntoPlace(); }

}  // namespace platform
