// The system-independent half of CStdioFile: buffering, the temporary's
// name, and the exception.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <utility>

#include "platform/text_file.h"

namespace platform {

namespace {

// The temporary's name is "." + the final name + kTemporaryMark + random
// letters or digits: hidden, and telling what it is to whoever finds one
// left by a process that was killed.
constexpr std::string_view kTemporaryMark = ".tessival-";
constexpr size_t kRandomLength = 6;
constexpr std::string_view kRandomAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The longest file name the common file systems take (ext4, NTFS, ...).
// Of a final name so long that its temporary's would not fit, only the
// beginning is used.
constexpr size_t kMaxNameLength = 255;
constexpr size_t kTemporaryNameExtra = 1 + kTemporaryMark.size() + kRandomLength;

// A different 64-bit value on each call (splitmix64 over a clock-seeded
// counter): names only have to be unlikely to meet another run's, the
// exclusive create settles the rest.
uint64_t NextRandom() {
  constexpr uint64_t kGolden = 0x9E3779B97F4A7C15u;
  static std::atomic<uint64_t> s_state{
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) * kGolden};
  uint64_t z = s_state.fetch_add(kGolden) + kGolden;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

}  // namespace

CFileException::CFileException(std::string path, std::string operation, std::string reason)
    : m_path(std::move(path)), m_operation(std::move(operation)), m_reason(std::move(reason)) {
  m_what = m_path + ": " + m_operation + ": " + m_reason;
}

CStdioFile::~CStdioFile() { Abandon(); }

std::string CStdioFile::NewTemporaryPath(const std::string& path, std::string_view separators) {
  const size_t slash = path.find_last_of(separators);
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  const size_t nameLength = std::min(path.size() - nameAt, kMaxNameLength - kTemporaryNameExtra);
  std::string temporary = path.substr(0, nameAt);
  temporary += '.';
  temporary.append(path, nameAt, nameLength);
  temporary += kTemporaryMark;
  uint64_t random = NextRandom();
  for (size_t i = 0; i < kRandomLength; ++i) {
    temporary += kRandomAlphabet[random % kRandomAlphabet.size()];
    random /= kRandomAlphabet.size();
  }
  return temporary;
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

void CStdioFile::Close() {
  Finish();
  MoveIntoPlace();
}

}  // namespace platform
