// Entry texts are paths whose kind and output names follow from their last
// few characters, counted in bytes.
#ifndef TESSIVAL_CORE_ENTRY_TEXT_H_
#define TESSIVAL_CORE_ENTRY_TEXT_H_

#include <cstddef>
#include <string_view>

// The characters that tell the input kinds apart (".pl1", "cab", "DBT"...):
// dispatch, same-base removal and output names all count these.
inline constexpr size_t kKindLength = 3;

// `text` less its last `n` characters; empty when it has no more than `n`.
inline std::string_view WithoutLast(std::string_view text, size_t n) {
  return text.substr(0, text.size() > n ? text.size() - n : 0);
}

// The last `n` characters of `text`, or the whole of it when shorter.
inline std::string_view LastOf(std::string_view text, size_t n) {
  return text.size() > n ? text.substr(text.size() - n) : text;
}

#endif  // TESSIVAL_CORE_ENTRY_TEXT_H_
