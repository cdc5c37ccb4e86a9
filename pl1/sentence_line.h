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

#include "org/sample_text.h"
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

// FormatSentence's line without its sample text, and where that goes:
// before the last `after` bytes of `line`. The first line carries t5 in
// place of the samples and takes none (`takesSamples` false, `after` 0).
// False as FormatSentence; `firstSentence` is cleared as there.
bool FormatSentenceParts(std::string& line, CSentenceTokens& tokens, std::string_view text, bool& firstSentence,
                         bool& takesSamples, size_t& after);

// FormatSentence writing the line to `out` (an output text file: WriteString,
// and Reserve and Commit as WriteSampleListText wants them), the sample text
// made straight in it: made in `line` first, a line's thousands of samples
// were copied twice more. `line` is working room.
template <class TOut>
bool WriteSentenceLine(TOut& out, std::string& line, CSentenceTokens& tokens, std::string_view text,
                       std::vector<uint16_t>& samples, bool& firstSentence) {
  bool takesSamples = false;
  size_t after = 0;
  if (!FormatSentenceParts(line, tokens, text, firstSentence, takesSamples, after)) return false;
  const std::string_view whole(line);
  out.WriteString(whole.substr(0, whole.size() - after));
  if (takesSamples) WriteSampleListText(out, samples.data(), samples.size());
  out.WriteString(whole.substr(whole.size() - after));
  samples.clear();
  return true;
}

// A sentence record's text: up to its first NUL, or the record's end.
std::string_view Pl1SentenceText(const CESPulse& record);

#endif  // TESSIVAL_PL1_SENTENCE_LINE_H_
