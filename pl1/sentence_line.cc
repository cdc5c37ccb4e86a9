/*
 * Builds a sentence's record line in two stages: FormatSentenceParts splits the text and lays out
 * the fields, reporting how many bytes follow the place of the samples, and FormatSentence opens
 * the line there to put the sample list in. The caller's firstSentence and samples carry state
 * from one sentence to the next, so sentences must come in file order.
 */
#include "pl1/sentence_line.h"

#include <cstring>

#include "org/org_line.h"
#include "org/sample_text.h"
#include "pl1/sentence_tokens.h"

std::string_view Pl1SentenceText(const CESPulse& record) {
  const auto* text = reinterpret_cast<const char*>(record.bytes + CESPulse::kTextOffset);
  const void* nul = std::memchr(text, 0, CESPulse::kMaxTextLength);
  // The view points into the record's own bytes and must not outlive them.
  return {text, nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : CESPulse::kMaxTextLength};
}

bool FormatSentenceParts(std::string& line, CSentenceTokens& t, std::string_view text, bool& firstSentence,
                         bool& takesSamples, size_t& after) {
  t.Split(text);
  // Refused before the line or firstSentence changes, so samples gathered so far wait for the next
  // sentence that makes a line. It also keeps Token(8) in range below.
  if (t.TokenCount() < kMinSentenceTokens) return false;

  const OrgDateTime dateTime = DateTimeOfSentence(t.Token(1));
  OrgRecordFields fields;
  fields.recordNumber = AtoiSaturated(t.Token(0));
  fields.date = dateTime.date;
  fields.time = dateTime.time;
  fields.field8 = t.Token(6);
  fields.field9 = t.Token(7);
  fields.field10 = t.Token(8);
  fields.field22 = t.Token(5);
  line.clear();
  takesSamples = !firstSentence;
  if (firstSentence) {
    firstSentence = false;
    fields.samples = t.Token(5);
    AppendOrgRecordLine(line, fields);
    after = 0;
  } else {
    after = AppendOrgRecordLine(line, fields);
  }
  return true;
}

bool FormatSentence(std::string& line, CSentenceTokens& t, std::string_view text, std::vector<uint16_t>& samples,
                    bool& firstSentence) {
  bool takesSamples = false;
  size_t after = 0;
  if (!FormatSentenceParts(line, t, text, firstSentence, takesSamples, after)) return false;
  if (takesSamples) {
    // The sample text goes straight into the line, in front of what
    // follows it: a line can carry thousands of samples.
    const std::string tail = line.substr(line.size() - after);
    // With a 60-byte line and after at 20, the line is cut to 40 bytes, the samples are appended
    // and the 20 bytes return.
    line.resize(line.size() - after);
    AppendSampleListText(line, samples.data(), samples.size());
    line += tail;
  }
  // Also done for the first line, which drops the samples gathered before it.
  samples.clear();
  return true;
}
