// A sentence text cut at its commas into tokens, as Boost.Regex's
// regex_split with the pattern "," cuts it: leading empty pieces and an
// empty last piece are dropped, empty pieces between commas stay.
#ifndef TESSIVAL_PL1_SENTENCE_TOKENS_H_
#define TESSIVAL_PL1_SENTENCE_TOKENS_H_

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> SplitSentence(std::string_view text);

#endif  // TESSIVAL_PL1_SENTENCE_TOKENS_H_
