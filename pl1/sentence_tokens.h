// A sentence text cut at its commas into tokens by Boost.Regex's
// regex_split with the pattern ",": leading empty pieces and an empty last
// piece are dropped, empty pieces between commas stay.
#ifndef TESSIVAL_PL1_SENTENCE_TOKENS_H_
#define TESSIVAL_PL1_SENTENCE_TOKENS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One per scanning thread. It keeps its buffers from one sentence to the
// next: a file holds a sentence every few hundred records, and fresh
// strings for each were a visible part of a conversion.
class CSentenceTokens {
 public:
  // Replaces the tokens with those of `text`.
  void Split(std::string_view text);

  size_t TokenCount() const { return m_count; }
  // Valid until the next Split.
  std::string_view Token(size_t i) const { return m_tokens[i]; }

 private:
  std::string m_rest;                 // regex_split consumes its input
  std::vector<std::string> m_tokens;  // the first m_count are this text's
  size_t m_count = 0;
};

#endif  // TESSIVAL_PL1_SENTENCE_TOKENS_H_
