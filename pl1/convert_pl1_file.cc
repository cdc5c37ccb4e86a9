#include "pl1/convert_pl1_file.h"

#include <cstring>

#include "batch/batch_driver.h"
#include "pl1/large_file_mapping.h"
#include "pl1/org_line.h"
#include "pl1/pulse_record.h"
#include "pl1/sentence_tokens.h"
#include "platform/system_error.h"
#include "platform/text_file.h"

namespace {

// A sentence yields a line only with tokens t0 to t8.
constexpr size_t kMinTokens = 9;
// t1 holds the date (its first 10 characters) and the time (its last 8).
constexpr size_t kDateLength = 10;
constexpr size_t kTimeLength = 8;
// The characters of the input path replaced by "org".
constexpr size_t kExtensionLength = 3;

std::string_view SentenceText(const CESPulse& record) {
  const auto* text = reinterpret_cast<const char*>(record.bytes + CESPulse::kTextOffset);
  const void* nul = std::memchr(text, 0, CESPulse::kMaxTextLength);
  return {text, nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : CESPulse::kMaxTextLength};
}

std::string OrgPathFor(const std::string& entry) {
  return entry.substr(0, entry.size() > kExtensionLength ? entry.size() - kExtensionLength : 0) + "org";
}

}  // namespace

bool FormatSentence(std::string& line, std::string_view text, std::vector<uint16_t>& samples,
                    bool& firstSentence) {
  const std::vector<std::string> t = SplitSentence(text);
  if (t.size() < kMinTokens) return false;

  std::string sampleText;
  if (firstSentence) {
    firstSentence = false;
    sampleText = t[5];
  } else {
    AppendSampleListText(sampleText, samples.data(), samples.size());
  }
  samples.clear();

  const std::string_view t1 = t[1];
  OrgRecordFields fields;
  fields.recordNumber = AtoiSaturated(t[0]);
  if (t1.size() >= kDateLength) {
    fields.date = t1.substr(0, kDateLength);
    fields.time = t1.substr(t1.size() - kTimeLength);
  } else {
    fields.time = t1;
  }
  fields.field8 = t[6];
  fields.field9 = t[7];
  fields.field10 = t[8];
  fields.samples = sampleText;
  fields.field22 = t[5];
  line.clear();
  AppendOrgRecordLine(line, fields);
  return true;
}

void ConvertPl1File(CBatchDriver& dlg, std::string& entry) {
  IFrontEnd& frontEnd = dlg.FrontEnd();
  CLargeFileMapping<CESPulse> input(frontEnd);
  if (!input.Open(entry)) return;

  const std::string orgPath = OrgPathFor(entry);
  platform::CStdioFile output;
  switch (output.Open(orgPath, input.Identity())) {
    case platform::CStdioFile::OpenResult::kOpened:
      break;
    case platform::CStdioFile::OpenResult::kIsInput:
      frontEnd.ReportProblem(entry, "not converted: the ORG file " + orgPath +
                                        " would be the input file itself; it was left untouched");
      return;
    case platform::CStdioFile::OpenResult::kFailed:
      frontEnd.ReportProblem(entry, "not converted: cannot create " + orgPath + ": " + platform::LastErrorText());
      return;
  }

  std::string line;
  std::vector<uint16_t> samples;
  bool firstSentence = true;
  const int32_t count = input.GetCount();
  for (int32_t i = 0; i < count; ++i) {
    const CESPulse* record = input.GetRecord(i);
    if (record == nullptr) {
      // The system error box has told why; a half-written ORG file must not
      // pass for a conversion.
      output.Abandon();
      frontEnd.ReportProblem(entry, "not converted: record " + std::to_string(i) +
                                        " cannot be read; the partial " + orgPath + " was removed");
      return;
    }
    switch (record->Tag()) {
      case CESPulse::kTagSentence:
        if (FormatSentence(line, SentenceText(*record), samples, firstSentence)) output.WriteString(line);
        break;
      case CESPulse::kTagSkipped1:
      case CESPulse::kTagSkipped2:
      case CESPulse::kTagSkipped3:
        break;
      default:
        samples.push_back(record->RawSample());
        break;
    }
  }
  output.Close();

  MarkEntry(entry, kMarkConverted);
  dlg.RefreshControls(true, false);
}
