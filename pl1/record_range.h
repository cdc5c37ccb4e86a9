// One range of a pulse record file's records scanned on its own, for a
// conversion that scans several ranges at once and then joins their
// results in file order into the ORG lines a scan from the start gives.
//
// What a range can settle alone: the lines of its sentences after the
// first one that makes a line (their samples all lie in the range). What
// it cannot: the samples before that first sentence, which join those
// carried in from the ranges before, and that sentence's line, which takes
// them (or, as the file's first line, its t5 token). A sentence of fewer
// than 9 tokens makes no line and changes nothing, wherever it lies.
#ifndef TESSIVAL_PL1_RECORD_RANGE_H_
#define TESSIVAL_PL1_RECORD_RANGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "pl1/pulse_record.h"
#include "pl1/sentence_tokens.h"

struct RecordRangeResult {
  // Samples before the first sentence that makes a line (all of the
  // range's samples when none does).
  std::vector<uint16_t> leading;
  bool hasLine = false;
  std::string firstSentence;  // that sentence's text, when hasLine
  // The lines of the later sentences, their count and the samples they carry.
  std::string body;
  uint64_t bodyLines = 0;
  uint64_t bodySamples = 0;
  // Samples after the last sentence that makes a line (when hasLine).
  std::vector<uint16_t> trailing;
};

// Takes the range's records in order, a run at a time. Raises
// std::bad_alloc when the samples or lines do not fit.
class RecordRangeScanner {
 public:
  explicit RecordRangeScanner(RecordRangeResult& result) : m_result(result) {}

  void Scan(const CESPulse* records, int32_t count);
  // After the last run: the samples left go where they belong.
  void Finish();

 private:
  RecordRangeResult& m_result;
  std::vector<uint16_t> m_samples;
  std::string m_line;
  CSentenceTokens m_tokens;
};

#endif  // TESSIVAL_PL1_RECORD_RANGE_H_
