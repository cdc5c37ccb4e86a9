// What every cabinet decoder needs beside its library: the cabinet read
// through the file the caller opened (so the bytes decoded are those of the
// file whose identity was taken, and no library opens a file by name), and
// the words for a cabinet set that is refused.
#ifndef TESSIVAL_CABINET_DECODER_SUPPORT_H_
#define TESSIVAL_CABINET_DECODER_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "cabinet/cabinet_extraction.h"
#include "platform/read_only_file.h"

// One reading position in the cabinet; a library may hold several.
class CabinetReader {
 public:
  // `extraction` (may be null) is told how far the cabinet has been read.
  CabinetReader(const platform::ReadOnlyFile& file, const CabinetExtraction* extraction)
      : m_file(file), m_pExtraction(extraction) {}

  // Reads up to `length` bytes at the position and moves past them: the
  // count read, 0 at or past the end. False when the system refused; the
  // reason is in errno.
  bool Read(void* buffer, size_t length, size_t& got);

  enum class From { kStart, kCurrent, kEnd };
  // False for a position before the start; past the end is allowed (reads
  // there find nothing).
  bool Seek(int64_t offset, From from);
  uint64_t Position() const { return m_nPosition; }
  uint64_t Size() const { return m_file.Size(); }

 private:
  const platform::ReadOnlyFile& m_file;
  const CabinetExtraction* m_pExtraction;
  uint64_t m_nPosition = 0;
};

// The room at a cabinet's start that holds its set names: the fixed header,
// the largest reserved area it may announce, and the two pairs of cabinet
// and disk names (each at most 255 bytes and a NUL).
inline constexpr size_t kCabinetFixedHeaderSize = 36;
inline constexpr size_t kCabinetReserveSizes = 4;
inline constexpr size_t kCabinetMaxHeaderReserve = 0xFFFF;
inline constexpr size_t kCabinetMaxSetName = 256;
inline constexpr size_t kCabinetSetHeaderRoom =
    kCabinetFixedHeaderSize + kCabinetReserveSizes + kCabinetMaxHeaderReserve + 4 * kCabinetMaxSetName;

// Whether the cabinet whose first `length` bytes are `header` announces
// that it continues from or into another cabinet, and those cabinets' names
// (empty where it announces none or its bytes end first).
bool CabinetSetNames(const unsigned char* header, size_t length, std::string& previous, std::string& next);

// Why a cabinet of a set is refused: `previous` and `next` name the
// cabinets it continues from and into (null or empty: none or unnamed).
std::string CabinetSetRefusal(const char* previous, const char* next);

#endif  // TESSIVAL_CABINET_DECODER_SUPPORT_H_
