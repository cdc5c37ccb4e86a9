// A sentence text cut at its commas into tokens, as Boost.Regex's
// regex_split with the pattern "," cuts it: leading empty pieces and an
// empty last piece are dropped, empty pieces between commas stay.
#ifndef TESSIVAL_PL1_SENTENCE_TOKENS_H_
#define TESSIVAL_PL1_SENTENCE_TOKENS_H_

#include <string_view>
#include <vector>

// The tokens are views into `text`. Cut by hand rather than by the regular
// expression: a file holds a sentence every few hundred records, and the
// matcher's copies and allocations were a visible part of a conversion.
std::vector<std::string_view> SplitSentence(std::string_view text);

#endif  // TESSIVAL_PL1_SENTENCE_TOKENS_H_
