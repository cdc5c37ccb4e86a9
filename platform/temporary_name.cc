#include "platform/temporary_name.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

namespace {

constexpr std::string_view kMark = ".tessival-";
constexpr size_t kRandomLength = 6;
constexpr std::string_view kRandomAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The longest file name the common file systems take (ext4, NTFS, ...).
constexpr size_t kMaxNameLength = 255;
constexpr size_t kNameExtra = 1 + kMark.size() + kRandomLength;
// UTF-8 continuation bytes are 10xxxxxx.
constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuation = 0x80;

// A different 64-bit value on each call (splitmix64 over a clock-seeded
// counter): names only have to be unlikely to meet another run's.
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

// `leaf` as a temporary's name holds it: cut, on a UTF-8 character
// boundary, so that the name stays within kMaxNameLength.
std::string_view KeptLeaf(std::string_view leaf) {
  size_t keep = leaf.size() < kMaxNameLength - kNameExtra ? leaf.size() : kMaxNameLength - kNameExtra;
  while (keep > 0 && keep < leaf.size() &&
         (static_cast<unsigned char>(leaf[keep]) & kContinuationMask) == kContinuation) {
    --keep;
  }
  return leaf.substr(0, keep);
}

}  // namespace

std::string TemporaryNameFor(std::string_view leaf) {
  std::string name = ".";
  name.append(KeptLeaf(leaf));
  name.append(kMark);
  uint64_t random = NextRandom();
  for (size_t i = 0; i < kRandomLength; ++i) {
    name += kRandomAlphabet[random % kRandomAlphabet.size()];
    random /= kRandomAlphabet.size();
  }
  return name;
}

bool IsTemporaryName(std::string_view name) {
  if (name.size() < kNameExtra + 1 || name.front() != '.') return false;
  const std::string_view end = name.substr(name.size() - kRandomLength);
  return name.substr(name.size() - kRandomLength - kMark.size(), kMark.size()) == kMark &&
         end.find_first_not_of(kRandomAlphabet) == std::string_view::npos;
}

bool IsTemporaryNameOf(std::string_view name, std::string_view leaf) {
  const std::string_view kept = KeptLeaf(leaf);
  return IsTemporaryName(name) && name.size() == kNameExtra + kept.size() && name.substr(1, kept.size()) == kept;
}

}  // namespace platform
