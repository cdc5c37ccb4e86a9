/*
 * Gives a decoder library positioned reads over a cabinet file that the caller has opened, and
 * reads neighbouring cabinets' names straight from the raw header bytes. CabinetReader's Read and
 * Seek share one position: Seek only moves it, and Read clips to the file's end from there.
 * CabinetSetNames yields the two names that CabinetSetRefusal can word into a message, with bytes
 * that are not UTF-8 escaped.
 */
#include "cabinet/decoder_support.h"

#include "cabinet/name_encoding.h"

namespace {

// A cabinet's name as the cabinet stores it, fit for a message.
std::string Shown(const char* name) { return IsUtf8(name) ? std::string(name) : EscapedBytes(name); }

// Where the header's flags lie, and what they announce.
constexpr size_t kFlagsOffset = 30;
constexpr uint16_t kHasPrevious = 0x0001;
constexpr uint16_t kHasNext = 0x0002;
constexpr uint16_t kHasReserve = 0x0004;

// Little-endian whatever the machine: bytes 14 00 give 20. The caller must have checked that at +
// 1 lies within the bytes.
uint16_t U16At(const unsigned char* bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The NUL-ended text at `at`, moving `at` past it; false when it runs past
// `length`.
bool TextAt(const unsigned char* bytes, size_t length, size_t& at, std::string& text) {
  for (size_t end = at; end < length; ++end) {
    if (bytes[end] == 0) {
      text.assign(reinterpret_cast<const char*>(bytes + at), end - at);
      at = end + 1;
      return true;
    }
  }
  return false;
}

}  // namespace

bool CabinetSetNames(const unsigned char* header, size_t length, std::string& previous, std::string& next) {
  previous.clear();
  next.clear();
  if (length < kCabinetFixedHeaderSize) return false;
  const uint16_t flags = U16At(header, kFlagsOffset);
  size_t at = kCabinetFixedHeaderSize;
  if ((flags & kHasReserve) != 0) {
    // A first word of 20 moves `at` from 36 to 60. A reserve reaching past `length` is harmless,
    // since TextAt then finds nothing.
    if (length >= at + kCabinetReserveSizes) {
      at += kCabinetReserveSizes + U16At(header, at);
    } else {
      at = length;
    }
  }
  std::string disk;
  // The previous cabinet's name and disk name come before the next one's, so if either is cut off,
  // the start of `next` is unknown and it stays empty.
  if ((flags & kHasPrevious) == 0 || (TextAt(header, length, at, previous) && TextAt(header, length, at, disk))) {
    if ((flags & kHasNext) != 0) TextAt(header, length, at, next);
  }
  // Answered from the flags alone, so a cabinet of a set is recognised even when its names are cut
  // off.
  return (flags & (kHasPrevious | kHasNext)) != 0;
}

bool CabinetReader::Read(void* buffer, size_t length, size_t& got) {
  const uint64_t size = m_file.Size();
  // Seek may have gone past the end, where the plain subtraction would wrap to a huge count.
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
  // A refused seek leaves the position where it was.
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
