#include "pl1/sentence_tokens.h"

std::vector<std::string_view> SplitSentence(std::string_view text) {
  std::vector<std::string_view> tokens;
  size_t start = 0;
  for (size_t comma; (comma = text.find(',', start)) != std::string_view::npos; start = comma + 1) {
    // Empty pieces count once a token has been kept.
    if (comma != start || !tokens.empty()) tokens.push_back(text.substr(start, comma - start));
  }
  if (start < text.size()) tokens.push_back(text.substr(start));
  return tokens;
}
