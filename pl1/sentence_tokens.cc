#include "pl1/sentence_tokens.h"

#include <boost/regex.hpp>

namespace {

// The output iterator regex_split writes its tokens through: each goes
// over the slot of an earlier sentence's token, into storage already there.
class TokenSlots {
 public:
  TokenSlots(std::vector<std::string>& tokens, size_t& count) : m_tokens(&tokens), m_count(&count) {}
  TokenSlots& operator*() { return *this; }
  TokenSlots& operator++() { return *this; }
  TokenSlots& operator++(int) { return *this; }
  TokenSlots& operator=(const std::string& token) {
    if (*m_count == m_tokens->size()) m_tokens->emplace_back();
    (*m_tokens)[(*m_count)++].assign(token);
    return *this;
  }

 private:
  std::vector<std::string>* m_tokens;
  size_t* m_count;
};

}  // namespace

void CSentenceTokens::Split(std::string_view text) {
  static const boost::regex kComma(",");
  m_rest.assign(text);
  m_count = 0;
  boost::regex_split(TokenSlots(m_tokens, m_count), m_rest, kComma);
}
