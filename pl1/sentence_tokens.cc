#include "pl1/sentence_tokens.h"

#include <boost/regex.hpp>
#include <iterator>

std::vector<std::string> SplitSentence(std::string_view text) {
  static const boost::regex kComma(",");
  std::string rest(text);  // regex_split consumes its input
  std::vector<std::string> tokens;
  boost::regex_split(std::back_inserter(tokens), rest, kComma);
  return tokens;
}
