// A sentence record's ORG record line: what both ways of scanning a pulse
// record file (from the start, and in ranges on several threads) make of
// each sentence.
#ifndef TESSIVAL_PL1_SENTENCE_LINE_H_
#define TESSIVAL_PL1_SENTENCE_LINE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pl1/pulse_record.h"
#include "pl1/sentence_tokens.h"

// A sentence yields a line only with tokens t0 to t8.
inline constexpr size_t kMinSentenceTokens = 9;

// Turns one sentence into an ORG record line in `line` (replacing its
// content), cutting it into `tokens`, the calling thread's. False when the sentence has fewer than 9 tokens: then `samples`
// and `firstSentence` are untouched. True: `samples` is emptied and
// `firstSentence` cleared; the first line carries t5 in place of the
// samples.
bool FormatSentence(std::string& line, CSentenceTokens& tokens, std::string_view text, std::vector<uint16_t>& samples,
                    bool& firstSentence);

// A sentence record's text: up to its first NUL, or the record's end.
std::string_view Pl1SentenceText(const CESPulse& record);

#endif  // TESSIVAL_PL1_SENTENCE_LINE_H_
