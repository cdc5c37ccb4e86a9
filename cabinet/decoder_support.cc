#include "cabinet/decoder_support.h"

#include "cabinet/name_encoding.h"

namespace {

// A cabinet's name as the cabinet stores it, fit for a message.
std::string Shown(const char* name) { return IsUtf8(name) ? std::string(name) : EscapedBytes(name); }

}  // namespace

bool CabinetReader::Read(void* buffer, size_t length, size_t& got) {
  const uint64_t size = m_file.Size();
  const uint64_t left = m_nPosition < size ? size - m_nPosition : 0;
  got = static_cast<uint64_t>(length) < left ? length : static_cast<size_t>(left);
  if (got == 0) return true;
  if (!m_file.ReadAt(m_nPosition, buffer, got)) {
    got = 0;
    return false;
  }
  m_nPosition += got;
  if (m_pExtraction != nullptr && m_pExtraction->progress) m_pExtraction->progress(m_nPosition, size);
  return true;
}

bool CabinetReader::Seek(int64_t offset, From from) {
  int64_t base = 0;
  switch (from) {
    case From::kStart:
      break;
    case From::kCurrent:
      base = static_cast<int64_t>(m_nPosition);
      break;
    case From::kEnd:
      base = static_cast<int64_t>(m_file.Size());
      break;
  }
  const int64_t target = base + offset;
  if (target < 0) return false;
  m_nPosition = static_cast<uint64_t>(target);
  return true;
}

std::string CabinetSetRefusal(const char* previous, const char* next) {
  std::string why = "the cabinet is part of a cabinet set";
  if (previous != nullptr && *previous != '\0') why += ", continued from " + Shown(previous);
  if (next != nullptr && *next != '\0') why += ", continued in " + Shown(next);
  return why + "; sets are not extracted";
}
