// gen_pl1 OUT SIZE_BYTES [RECORDS_PER_SENTENCE]
//
// Writes a pulse record file of SIZE_BYTES (rounded down to whole 512-byte
// records): sample records with varying values, and every
// RECORDS_PER_SENTENCE-th record (default 200) a sentence record. Used for
// the example inputs and the benchmark's large input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kRecordSize = 512;
constexpr uint32_t kTagSentence = 0x81000000;
constexpr size_t kRecordsPerWrite = 2048;  // 1 MiB per fwrite
constexpr uint64_t kDefaultRecordsPerSentence = 200;

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: gen_pl1 OUT SIZE_BYTES [RECORDS_PER_SENTENCE]\n");
    return 2;
  }
  const uint64_t records = std::strtoull(argv[2], nullptr, 10) / kRecordSize;
  const uint64_t perSentence = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : kDefaultRecordsPerSentence;
  if (perSentence == 0) {
    std::fprintf(stderr, "gen_pl1: RECORDS_PER_SENTENCE must be at least 1\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<uint8_t> block(kRecordsPerWrite * kRecordSize);
  uint32_t state = 12345;  // a fixed seed: the same file every time
  uint64_t sentence = 0;
  for (uint64_t r = 0; r < records;) {
    const uint64_t n = records - r < kRecordsPerWrite ? records - r : kRecordsPerWrite;
    std::memset(block.data(), 0, block.size());
    for (uint64_t i = 0; i < n; ++i, ++r) {
      uint8_t* rec = block.data() + i * kRecordSize;
      if (r % perSentence == perSentence - 1) {
        ++sentence;
        PutU32(rec, kTagSentence);
        using ull = unsigned long long;
        const ull s = sentence;
        std::snprintf(reinterpret_cast<char*>(rec + 4), kRecordSize - 4,
                      "%llu,2026-12-%02llu %02llu:%02llu:%02llu,GPS,%llu,N,%llu.%llu,st%llu,ch%llu,ok", s,
                      1 + s / 86400 % 28, s / 3600 % 24, s / 60 % 60, s % 60, s * 7 % 1000, s % 90, s % 10, s % 16,
                      s % 3);
      } else {
        state = state * 1103515245u + 12345u;
        const uint32_t raw = 1 + (state >> 16) % 65535;  // never 0: no all-zero record
        rec[4] = static_cast<uint8_t>(raw);
        rec[5] = static_cast<uint8_t>(raw >> 8);
      }
    }
    if (std::fwrite(block.data(), kRecordSize, n, out) != n) {
      std::perror(argv[1]);
      return 1;
    }
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
