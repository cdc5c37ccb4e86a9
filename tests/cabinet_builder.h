// Cabinets built byte by byte for the tests: one stored (uncompressed)
// folder holding the files' bytes, blocks without checksums (0 means none).
#ifndef TESSIVAL_TESTS_CABINET_BUILDER_H_
#define TESSIVAL_TESTS_CABINET_BUILDER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace test {

// 2019-03-04 05:06:08 as MS-DOS date and time words.
inline constexpr uint16_t kDosDate20190304 = ((2019 - 1980) << 9) | (3 << 5) | 4;
inline constexpr uint16_t kDosTime050608 = (5 << 11) | (6 << 5) | (8 / 2);

struct CabEntry {
  std::string name;
  std::string data;
  uint16_t attribs = 0x20;  // archive, as tools store it
  uint16_t date = kDosDate20190304;
  uint16_t time = kDosTime050608;
  uint16_t folder = 0;  // 0xFFFD/0xFFFE/0xFFFF mark files continued across cabinets
};

// What a crafted cabinet holds: its files, and its place in a set.
struct CabContents {
  std::vector<CabEntry> files;
  uint16_t flags = 0;  // 1: has a previous cabinet, 2: has a next one
  std::string prevName = "prev.cab";
  std::string nextName = "next.cab";
};

inline constexpr size_t kCabHeaderSize = 36;
inline constexpr size_t kCabFolderSize = 8;
inline constexpr size_t kCabDataHeaderSize = 8;
inline constexpr size_t kCabBlockMax = 32768;

inline std::string BuildStoredCabinet(const CabContents& contents) {
  std::string setNames;
  if (contents.flags & 1) setNames += contents.prevName + '\0' + "disk" + '\0';
  if (contents.flags & 2) setNames += contents.nextName + '\0' + "disk" + '\0';
  std::string files;
  std::string data;
  for (const CabEntry& f : contents.files) {
    files += U32(static_cast<uint32_t>(f.data.size())) + U32(static_cast<uint32_t>(data.size())) + U16(f.folder) +
             U16(f.date) + U16(f.time) + U16(f.attribs) + f.name + '\0';
    data += f.data;
  }
  std::string blocks;
  uint32_t blockCount = 0;
  for (size_t at = 0; at < data.size(); at += kCabBlockMax, ++blockCount) {
    const std::string chunk = data.substr(at, kCabBlockMax);
    blocks += U32(0) + U16(static_cast<uint32_t>(chunk.size())) + U16(static_cast<uint32_t>(chunk.size())) + chunk;
  }
  const size_t filesAt = kCabHeaderSize + setNames.size() + kCabFolderSize;
  const size_t blocksAt = filesAt + files.size();
  const size_t total = blocksAt + blocks.size();
  std::string cab = "MSCF" + U32(0) + U32(static_cast<uint32_t>(total)) + U32(0) +
                    U32(static_cast<uint32_t>(filesAt)) + U32(0) + std::string("\x03\x01", 2) + U16(1) +
                    U16(static_cast<uint32_t>(contents.files.size())) + U16(contents.flags) + U16(0x1234) + U16(0);
  cab += setNames;
  cab += U32(static_cast<uint32_t>(blocksAt)) + U16(blockCount) + U16(0);
  cab += files + blocks;
  return cab;
}

}  // namespace test

#endif  // TESSIVAL_TESTS_CABINET_BUILDER_H_
