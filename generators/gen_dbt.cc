// gen_dbt OUT SIZE_BYTES [SAMPLES_PER_HEADER] [--entries=MAX] [--damage]
//
// Writes a DBT frame stream of at most SIZE_BYTES (whole frames only):
// sample frames with varying values for both channels and, after every
// SAMPLES_PER_HEADER-th sample frame (default 1000), a header frame with a
// record number, date and time, two texts and one value per channel. Each
// sample frame carries 0 to MAX (default 3) three-byte entries in each of
// its two entry lists, which sets the frames' size: 27 + 6 * MAX bytes at
// most, 27 + 3 * MAX on average. With
// --damage it also puts in what a real recording may hold between frames:
// noise, a frame with a wrong checksum, a frame of an unknown type and a
// frame whose length is out of range. Used for the example inputs and the
// benchmark's large input; the same arguments give the same file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kDefaultSamplesPerHeader = 1000;
constexpr size_t kWriteBlock = 1 << 20;  // bytes gathered per fwrite
// Frame layout: "$DE", three header bytes, the data length, the data, '*',
// the XOR of the data, CR LF.
constexpr uint8_t kSampleType = 0;
constexpr uint8_t kHeaderType = 3;
constexpr uint8_t kUnknownType = 7;
constexpr size_t kHeaderBlockSize = 128;
constexpr uint32_t kDefaultMaxEntries = 3;  // per list of a sample frame
constexpr uint32_t kLimitMaxEntries = 1300;  // keeps a frame's data within 8180 bytes
constexpr uint32_t kOutOfRangeLength = 9000;
// One damaged stretch per this many sample frames, with --damage.
constexpr uint64_t kDamageEvery = 7;

struct Random {
  uint32_t state = 20261222;  // fixed: the same file every time
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

void PutU16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void PutU24(std::string& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  out += static_cast<char>((v >> 16) & 0xFF);
}

void AppendFrame(std::string& out, const std::string& data, uint64_t serial) {
  out += "$DE";
  PutU24(out, static_cast<uint32_t>(serial));
  PutU16(out, static_cast<uint32_t>(data.size()));
  out += data;
  uint8_t x = 0;
  for (char c : data) x ^= static_cast<uint8_t>(c);
  out += '*';
  out += static_cast<char>(x);
  out += "\r\n";
}

std::string SampleData(Random& random, uint64_t n, uint32_t maxEntries) {
  std::string data;
  data += static_cast<char>(kSampleType);
  data.append("\x10\x20\x30\x40", 4);
  // A slow swing plus a little noise, in hundredths.
  const uint32_t swing = static_cast<uint32_t>(n % 4000);
  const uint32_t h = 120000 + (swing < 2000 ? swing : 4000 - swing) * 37 + random.Next() % 500;
  const uint32_t l = 80000 + (swing < 2000 ? 2000 - swing : swing - 2000) * 23 + random.Next() % 300;
  PutU24(data, h);
  PutU24(data, l);
  const uint32_t a = random.Next() % (maxEntries + 1);
  const uint32_t b = random.Next() % (maxEntries + 1);
  PutU16(data, a);
  PutU16(data, b);
  for (uint32_t i = 0; i < 3 * (a + b); ++i) data += static_cast<char>(random.Next());
  return data;
}

void PutText(std::string& block, size_t at, const std::string& text) { block.replace(at, text.size(), text); }

std::string HeaderData(uint64_t record) {
  std::string block(kHeaderBlockSize, '\0');
  const double h = 1200.0 + static_cast<double>(record % 97) * 1.25;
  const double l = -35.5 + static_cast<double>(record % 13) * 0.333;
  std::memcpy(block.data() + 8, &h, sizeof h);
  std::memcpy(block.data() + 16, &l, sizeof l);
  PutText(block, 32, std::to_string(record));
  char when[32];
  std::snprintf(when, sizeof when, "2026-12-%02u %02u:%02u:%02u", static_cast<unsigned>(1 + record / 86400 % 28),
                static_cast<unsigned>(record / 3600 % 24), static_cast<unsigned>(record / 60 % 60),
                static_cast<unsigned>(record % 60));
  PutText(block, 52, when);
  char line[32];
  std::snprintf(line, sizeof line, "L%u-ST%u", static_cast<unsigned>(record % 8), static_cast<unsigned>(record % 40));
  PutText(block, 82, line);
  PutText(block, 102, record % 2 ? "ok" : "gain2");
  return std::string(1, static_cast<char>(kHeaderType)) + block;
}

void AppendDamage(std::string& out, Random& random, uint64_t n) {
  switch (n / kDamageEvery % 4) {
    case 0:  // noise, with a lone sync byte in it
      for (int i = 0; i < 11; ++i) out += static_cast<char>(random.Next() % 200 + 1);
      out += '$';
      break;
    case 1: {  // wrong checksum
      AppendFrame(out, SampleData(random, n, kDefaultMaxEntries), n);
      out[out.size() - 3] ^= 0x5A;
      break;
    }
    case 2:  // a type nobody reads
      AppendFrame(out, std::string(1, static_cast<char>(kUnknownType)) + "unknown", n);
      break;
    default:  // length out of range
      out += "$DE";
      PutU24(out, 0);
      PutU16(out, kOutOfRangeLength);
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  bool damage = false;
  uint32_t maxEntries = kDefaultMaxEntries;
  constexpr const char kEntriesOption[] = "--entries=";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--damage") == 0) {
      damage = true;
    } else if (std::strncmp(argv[i], kEntriesOption, sizeof kEntriesOption - 1) == 0) {
      maxEntries = static_cast<uint32_t>(std::strtoul(argv[i] + sizeof kEntriesOption - 1, nullptr, 10));
      if (maxEntries > kLimitMaxEntries) {
        std::fprintf(stderr, "gen_dbt: --entries must be at most %u\n", kLimitMaxEntries);
        return 2;
      }
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.size() < 2 || args.size() > 3) {
    std::fprintf(stderr, "usage: gen_dbt OUT SIZE_BYTES [SAMPLES_PER_HEADER] [--entries=MAX] [--damage]\n");
    return 2;
  }
  const uint64_t size = std::strtoull(args[1].c_str(), nullptr, 10);
  const uint64_t perHeader = args.size() == 3 ? std::strtoull(args[2].c_str(), nullptr, 10) : kDefaultSamplesPerHeader;
  if (perHeader == 0) {
    std::fprintf(stderr, "gen_dbt: SAMPLES_PER_HEADER must be at least 1\n");
    return 2;
  }
  std::FILE* out = std::fopen(args[0].c_str(), "wb");
  if (out == nullptr) {
    std::perror(args[0].c_str());
    return 1;
  }
  Random random;
  std::string block;
  std::string frames;
  uint64_t written = 0;
  uint64_t record = 0;
  for (uint64_t n = 0;; ++n) {
    frames.clear();
    AppendFrame(frames, SampleData(random, n, maxEntries), n);
    if (n % perHeader == perHeader - 1) AppendFrame(frames, HeaderData(++record), n);
    if (damage && n % kDamageEvery == kDamageEvery - 1) AppendDamage(frames, random, n);
    if (written + block.size() + frames.size() > size) break;
    block += frames;
    if (block.size() >= kWriteBlock) {
      if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) break;
      written += block.size();
      block.clear();
    }
  }
  const bool ok = std::fwrite(block.data(), 1, block.size(), out) == block.size() && std::fclose(out) == 0;
  if (!ok) {
    std::perror(args[0].c_str());
    return 1;
  }
  return 0;
}
