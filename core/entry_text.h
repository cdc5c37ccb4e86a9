// Entry texts are paths whose kind and output names follow from their last
// few characters, counted in bytes.
#ifndef TESSIVAL_CORE_ENTRY_TEXT_H_
#define TESSIVAL_CORE_ENTRY_TEXT_H_

#include <cstddef>
#include <string_view>

// The characters after the dot that tell the input kinds apart ("pl1",
// "cab", "DBT"...; batch/input_kinds.h): same-base removal and output names
// count these.
inline constexpr size_t kKindLength = 3;

// `text` less its last `n` characters; empty when it has no more than `n`.
inline std::string_view WithoutLast(std::string_view text, size_t n) {
  return text.substr(0, text.size() > n ? text.size() - n : 0);
}

// Letters compared as Windows compares file names' ASCII letters; every
// other byte (UTF-8, GBK) as it is.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

inline bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && EqualIgnoringAsciiCase(text.substr(text.size() - end.size()), end);
}

#endif  // TESSIVAL_CORE_ENTRY_TEXT_H_
