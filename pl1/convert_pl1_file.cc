#include "pl1/convert_pl1_file.h"

#include <new>

#include "core/entry_text.h"
#include "org/org_output.h"
#include "org/system_reason.h"
#include "pl1/convert_pl1_in_ranges.h"
#include "pl1/large_file_mapping.h"
#include "pl1/pulse_record.h"
#include "pl1/sentence_line.h"
#include "pl1/system_error_box.h"
#include "platform/system_error.h"
#include "platform/text_file.h"

namespace {

// How far ahead of the scan a record's first bytes are asked for: each
// record is one cache line read out of the page cache, and the processor's
// own prefetch stops at every page.
constexpr int kPrefetchRecords = 16;

// The ways a conversion ends, whichever way it scanned.

// A record that cannot be read: the system error box has told why; a
// half-written ORG file must not pass for a conversion.
EntryOutcome Unreadable(IConversionReporter& reporter, const std::string& path, const std::string& orgPath,
                        platform::CStdioFile& output, int32_t record) {
  // What the system error box was told (a file cut short, most often).
  const ReasonCode code = ReasonOfError(platform::LastErrorCode(), ReasonCode::kCannotRead);
  output.Abandon();
  reporter.ReportProblem(
      path, code,
      "not converted: record " + std::to_string(record) + " cannot be read; " + orgPath + " was not changed");
  return EntryOutcome::kUnmarked;
}

// The samples gathered for one line, or that line's text, do not fit: this
// entry fails, the batch goes on.
EntryOutcome OutOfMemory(IConversionReporter& reporter, const std::string& path, const std::string& orgPath,
                         platform::CStdioFile& output, int32_t record) {
  output.Abandon();
  reporter.ReportProblem(path, ReasonCode::kOutOfMemory,
                         "not converted: out of memory: the samples before record " + std::to_string(record) +
                             " do not fit; " + orgPath + " was not changed");
  return EntryOutcome::kUnmarked;
}

EntryOutcome Finished(IConversionReporter& reporter, const std::string& path, const std::string& orgPath,
                      platform::CStdioFile& output, uint64_t lines, uint64_t samplesWritten) {
  output.Close();
  reporter.OutputWritten(orgPath, output.BytesWritten(), lines, samplesWritten);
  if (lines == 0) {
    reporter.Warning(path, ReasonCode::kNoOrgLine,
                     "no ORG line: the file holds no sentence of " + std::to_string(kMinSentenceTokens) +
                         " fields or more; " + orgPath + " is empty");
  }
  return EntryOutcome::kConverted;
}

}  // namespace

std::string Pl1OrgPath(const std::string& entryPath, const ConversionOptions& options) {
  // The input's kind characters give way to "org".
  return options.Placed(std::string(WithoutLast(entryPath, kKindLength)) + "org");
}

EntryOutcome ConvertPl1File(IConversionReporter& reporter, const std::string& path,
                            const ConversionOptions& options) {
  return ConvertPl1FileAs(reporter, path, path, options);
}

EntryOutcome ConvertPl1FileAs(IConversionReporter& reporter, const std::string& path, const std::string& entryPath,
                              const ConversionOptions& options) {
  CLargeFileMapping<CESPulse> input(reporter);
  // Only a batch that runs entries side by side lends threads.
  input.ReadInPlace(options.spareThreads == nullptr);
  if (!input.Open(path)) return EntryOutcome::kUnmarked;

  using Mapping = CLargeFileMapping<CESPulse>;
  if (input.FileSize() % Mapping::kRecordSize != 0) {
    reporter.Warning(path, ReasonCode::kRecordCutShort,
                     "its size (" + std::to_string(input.FileSize()) + " bytes) is not a whole number of " +
                         std::to_string(Mapping::kRecordSize) + "-byte records: its last record is cut short");
  }

  const std::string orgPath = Pl1OrgPath(entryPath, options);
  // A file of several ranges may take threads that its batch has idle, up
  // to one per range.
  const bool severalRanges = input.GetCount() > Mapping::kRecordsPerView * kPl1BlocksPerRange;
  const unsigned rangeCount = static_cast<unsigned>(
      (int64_t{input.GetCount()} + Mapping::kRecordsPerView * kPl1BlocksPerRange - 1) /
      (Mapping::kRecordsPerView * kPl1BlocksPerRange));
  const CBorrowedThreads borrowed(severalRanges ? options.spareThreads : nullptr,
                                  rangeCount > options.jobs ? rangeCount - options.jobs : 0);
  const unsigned threads = options.jobs + borrowed.Count();
  // Until Close the lines go to a temporary; every way out before it (a
  // return, an exception) removes that, and an ORG file already there stays.
  platform::CStdioFile output;
  // Threads scanning at once make lines faster than this thread can copy
  // them into the page cache: a thread of the file's own writes them.
  output.SetWritingBehind(threads != 1);
  if (const std::optional<Reason> refusal = OpenOrgOutput(output, orgPath, input.Identity(), options, reporter)) {
    reporter.ReportProblem(path, refusal->code, refusal->text);
    return EntryOutcome::kUnmarked;
  }

  // With more than one thread allowed, a file of several ranges is scanned
  // by threads at once; the lines are the same.
  if (threads != 1 && severalRanges) {
    const Pl1RangesOutcome ranges =
        ConvertPl1InRanges(reporter, path, input.File(), input.GetCount(), Mapping::kRecordsPerView,
                           Mapping::kViewSize, threads, output);
    switch (ranges.kind) {
      case Pl1RangesOutcome::kConverted:
        return Finished(reporter, path, orgPath, output, ranges.lines, ranges.samples);
      case Pl1RangesOutcome::kUnreadable:
        platform::SetLastErrorCode(ranges.errorCode);
        ShowLastError(reporter, path);
        return Unreadable(reporter, path, orgPath, output, ranges.record);
      case Pl1RangesOutcome::kOutOfMemory:
        return OutOfMemory(reporter, path, orgPath, output, ranges.record);
      case Pl1RangesOutcome::kNoThreads:
        break;  // scanned from the start below
    }
  }

  std::string line;
  CSentenceTokens tokens;
  std::vector<uint16_t> samples;
  bool firstSentence = true;
  uint64_t lines = 0;
  uint64_t samplesWritten = 0;
  const int32_t count = input.GetCount();
  int32_t i = 0;
  try {
    while (i < count) {
      int32_t run = 0;
      const CESPulse* record = input.GetRun(i, run);
      if (record == nullptr) {
        return Unreadable(reporter, path, orgPath, output, i);
      }
      for (const int32_t end = i + run; i < end; ++i, ++record) {
        __builtin_prefetch(record + kPrefetchRecords);
        switch (record->KindOfRecord()) {
          case CESPulse::Kind::kSentence: {
            // The first line carries a token in place of the samples.
            const uint64_t carried = firstSentence ? 0 : samples.size();
            if (WriteSentenceLine(output, line, tokens, Pl1SentenceText(*record), samples, firstSentence)) {
              ++lines;
              samplesWritten += carried;
            }
            break;
          }
          case CESPulse::Kind::kSkipped:
            break;
          case CESPulse::Kind::kSample:
            samples.push_back(record->RawSample());
            break;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    samples = {};
    return OutOfMemory(reporter, path, orgPath, output, i);
  }
  if (!input.StillWhole()) return Unreadable(reporter, path, orgPath, output, input.CurrentBlockStart());
  return Finished(reporter, path, orgPath, output, lines, samplesWritten);
}
