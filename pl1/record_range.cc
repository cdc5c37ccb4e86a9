/*
 * Reduces a range of records to a result that can be joined to its neighbours without a rescan.
 * Samples gather until a sentence makes a line: the first such sentence is held back with them,
 * later ones are formatted into the body. Scan takes successive blocks in file order, then Finish
 * hands over the rest.
 */
#include "pl1/record_range.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "pl1/sentence_line.h"

void RecordRangeScanner::Scan(const CESPulse* records, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const CESPulse& record = records[i];
    switch (record.KindOfRecord()) {
      case CESPulse::Kind::kSentence: {
        const std::string_view text = Pl1SentenceText(record);
        if (!m_result.hasLine) {
          // Only whether it makes a line is asked here; its line is made
          // once the samples before the range are known.
          std::vector<uint16_t> none;
          bool first = true;
          if (FormatSentence(m_line, m_tokens, text, none, first)) {
            m_result.hasLine = true;
            m_result.firstSentence = text;
            m_result.leading = std::exchange(m_samples, {});
          }
          break;
        }
        bool first = false;
        const uint64_t carried = m_samples.size();
        if (FormatSentence(m_line, m_tokens, text, m_samples, first)) {
          m_result.body += m_line;
          ++m_result.bodyLines;
          m_result.bodySamples += carried;
        }
        break;
      }
      case CESPulse::Kind::kSkipped:
        break;
      case CESPulse::Kind::kSample:
        m_samples.push_back(record.RawSample());
        break;
    }
  }
}

// In a range without a line the samples all become `leading`, so the join adds them to those
// carried from earlier ranges.
void RecordRangeScanner::Finish() {
  (m_result.hasLine ? m_result.trailing : m_result.leading) = std::move(m_samples);
  m_samples = {};
}
