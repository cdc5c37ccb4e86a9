#include "pl1/sentence_line.h"

#include <cstring>

#include "org/org_line.h"
#include "org/sample_text.h"
#include "pl1/sentence_tokens.h"

std::string_view Pl1SentenceText(const CESPulse& record) {
  const auto* text = reinterpret_cast<const char*>(record.bytes + CESPulse::kTextOffset);
  const void* nul = std::memchr(text, 0, CESPulse::kMaxTextLength);
  return {text, nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : CESPulse::kMaxTextLength};
}

bool FormatSentence(std::string& line, std::string_view text, std::vector<uint16_t>& samples,
                    bool& firstSentence) {
  const std::vector<std::string> t = SplitSentence(text);
  if (t.size() < kMinSentenceTokens) return false;

  std::string sampleText;
  if (firstSentence) {
    firstSentence = false;
    sampleText = t[5];
  } else {
    AppendSampleListText(sampleText, samples.data(), samples.size());
  }
  samples.clear();

  const OrgDateTime dateTime = DateTimeOfSentence(t[1]);
  OrgRecordFields fields;
  fields.recordNumber = AtoiSaturated(t[0]);
  fields.date = dateTime.date;
  fields.time = dateTime.time;
  fields.field8 = t[6];
  fields.field9 = t[7];
  fields.field10 = t[8];
  fields.samples = sampleText;
  fields.field22 = t[5];
  line.clear();
  AppendOrgRecordLine(line, fields);
  return true;
}
