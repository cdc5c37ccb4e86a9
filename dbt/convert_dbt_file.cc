#include "dbt/convert_dbt_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "core/entry_text.h"
#include "dbt/convert_dbt_in_ranges.h"
#include "dbt/dbt_frame_decoder.h"
#include "dbt/dbt_frame_scanner.h"
#include "dbt/dbt_reader.h"
#include "dbt/dbt_scan_pass.h"
#include "dbt/org_lines_behind.h"
#include "org/org_output.h"
#include "org/sample_text.h"
#include "org/system_reason.h"
#include "platform/interrupt_cleanup.h"
#include "platform/read_only_file.h"
#include "platform/system_error.h"
#include "platform/text_file.h"

namespace {

// The reader is asked for chunks of this size; the accumulation buffer holds
// the bytes carried from the previous pass (never more than a chunk) plus a
// new chunk.
constexpr uint32_t kChunkSize = 8192;
constexpr size_t kAccumulationSize = 2 * kChunkSize;
// Destination of a copied payload: holds the longest (8180 + 5 bytes).
constexpr uint32_t kPayloadBufferSize = 8192;
// The base of the output names is the path less ".dbt".
constexpr size_t kExtensionLength = 4;
static_assert(kSamplePieceRoom <= platform::CStdioFile::kBufferSize / 16,
              "a piece of sample texts takes a small part of an output's buffer");

// Threads borrowed beside the entry's own, at most: far more than there
// are cores.
constexpr uint64_t kMaxBorrowed = 1024;
static_assert(kDbtRangeSize % CDbtReader::kWindowSize == 0, "ranges are whole windows");
static_assert(CDbtReader::kWindowSize % kChunkSize == 0, "a chunk never spans two windows");
static_assert(kDbtMaxFrameSize <= static_cast<int32_t>(kChunkSize), "carried bytes fit in front of a chunk");
static_assert(kDbtMaxDataLength + kDbtPayloadExtra <= static_cast<int32_t>(kPayloadBufferSize),
              "no payload is cut short");

// The reader is the driver's; it is closed on every way out, an exception
// from an output file included.
class ReaderCloser {
 public:
  explicit ReaderCloser(CDbtReader& reader) : m_reader(reader) {}
  ~ReaderCloser() { m_reader.Close(); }
  ReaderCloser(const ReaderCloser&) = delete;
  ReaderCloser& operator=(const ReaderCloser&) = delete;

 private:
  CDbtReader& m_reader;
};

// The first line of each channel of a file whose carried samples may come
// later: written at once when they are there by then, else held with the
// file's own samples before it while the rest of the file goes to the
// temporaries, and put in front of the rest once they come. Held, it costs
// the memory of those samples, as the carried lists would.
class FirstLines {
 public:
  explicit FirstLines(IDbtCarriedIn* in) : m_pIn(in) {}
  FirstLines(const FirstLines&) = delete;
  FirstLines& operator=(const FirstLines&) = delete;

  bool Waits() const { return m_pIn != nullptr; }
  bool Held() const { return m_bHeld; }
  bool Decided() const { return m_bDecided; }

  // For the first line of `channel` (H before L): the samples to write it
  // with now, or null when it is held.
  const std::vector<uint32_t>* Take(int channel, std::string_view head, const uint32_t* own, size_t count,
                                    std::string_view tail) {
    if (!m_bDecided) {
      m_bDecided = true;
      m_bHeld = !m_pIn->TryTake(m_carried[0], m_carried[1]);
    }
    if (m_bHeld) {
      Line& line = m_held[channel];
      line.head.assign(head);
      line.tail.assign(tail);
      line.samples.assign(own, own + count);
      return nullptr;
    }
    m_joined = m_carried[channel];
    m_joined.insert(m_joined.end(), own, own + count);
    return &m_joined;
  }

  // The samples carried in, once they came (Take, or Wait).
  std::vector<uint32_t>& Carried(int channel) { return m_carried[channel]; }
  bool Wait() { return m_pIn->Wait(m_carried[0], m_carried[1]); }

  // Writes the held first line of `channel` with the carried samples.
  void WriteHeld(int channel, platform::CStdioFile& file) {
    Line& line = m_held[channel];
    std::vector<uint32_t>& samples = m_carried[channel];
    samples.insert(samples.end(), line.samples.begin(), line.samples.end());
    line.samples = {};
    file.WriteString(line.head);
    WriteSampleListText(file, samples.data(), samples.size());
    file.WriteString(line.tail);
  }

 private:
  struct Line {
    std::string head;
    std::string tail;
    std::vector<uint32_t> samples;
  };
  IDbtCarriedIn* m_pIn;
  bool m_bDecided = false;
  bool m_bHeld = false;
  std::vector<uint32_t> m_carried[2];
  std::vector<uint32_t> m_joined;
  Line m_held[2];
};

// Decodes the frames of one file and writes their lines.
class FrameSink {
 public:
  FrameSink(DbtCarryOver& carry, OrgLinesBehind& hLines, OrgLinesBehind& lLines, uint8_t* payloadBuffer,
            FirstLines& first)
      : m_hSamples(carry.m_hSamples), m_lSamples(carry.m_lSamples), m_hLines(hLines), m_lLines(lLines),
        m_payloadBuffer(payloadBuffer), m_first(first) {}

  // Scans in place: the payload is decoded where it lies.
  int32_t ScanInPlace(const uint8_t* bytes, int32_t count) {
    const DbtFrameSpan span = LocateDbtFrame(bytes, count);
    if (span.payloadLength != 0) Decode(bytes + span.payloadOffset, span.payloadLength);
    return span.resume;
  }

  // Scans with the payload copied out first, for bytes in the accumulation
  // buffer, which is rewritten before the next pass.
  int32_t ScanCopying(const uint8_t* bytes, int32_t count) {
    DbtFrameCopy copy;
    copy.capacity = kPayloadBufferSize;
    copy.data = m_payloadBuffer;
    const int32_t resume = ScanDbtFrame(bytes, count, &copy);
    if (copy.length != 0) Decode(copy.data, copy.length);
    return resume;
  }

  // The lines of each file (a header frame gives one to each), and the
  // samples the H and the L file carry.
  uint64_t LinesPerFile() const { return m_lines / 2; }
  uint64_t HSamples() const { return m_samples[0]; }
  uint64_t LSamples() const { return m_samples[1]; }

 private:
  void Decode(const uint8_t* payload, int32_t length) {
    // Nearly every frame is a sample frame, which yields no line: only a
    // header frame takes the way that builds and writes lines.
    if (length > dbt_detail::kTypeAt && payload[dbt_detail::kTypeAt] == kDbtHeaderFrame) {
      DecodeAndWrite(payload, length);
    } else {
      DecodeDbtSampleFrame(payload, length, m_hSamples, m_lSamples);
    }
  }

  // The lists are emptied even when a write fails, as decoding empties them
  // before anything is written.
  class ListsEmptier {
   public:
    explicit ListsEmptier(FrameSink& sink) : m_sink(sink) {}
    ~ListsEmptier() {
      m_sink.m_hSamples.clear();
      m_sink.m_lSamples.clear();
    }
    ListsEmptier(const ListsEmptier&) = delete;
    ListsEmptier& operator=(const ListsEmptier&) = delete;

   private:
    FrameSink& m_sink;
  };

  // The lines are those DecodeDbtFrame makes; the samples' texts are made
  // where they go, by each file's own thread.
  void DecodeAndWrite(const uint8_t* payload, int32_t length) {
    const ListsEmptier emptyLists(*this);
    MakeDbtHeaderLines(payload, length, m_hLine, m_lLine);
    WriteLine(m_hLines, 0, m_hLine, m_hSamples);
    WriteLine(m_lLines, 1, m_lLine, m_lSamples);
  }

  void WriteLine(OrgLinesBehind& lines, int channel, const DbtLineWithoutSamples& line,
                 const std::vector<uint32_t>& samples) {
    ++m_lines;
    // The carried samples a first line waits for are counted by the caller.
    m_samples[channel] += samples.size();
    const std::string_view text = line.line;
    const size_t at = text.size() - line.tail;
    const std::vector<uint32_t>* written = &samples;
    if (m_lines <= 2 && m_first.Waits()) {
      written = m_first.Take(channel, text.substr(0, at), samples.data(), samples.size(), text.substr(at));
      if (written == nullptr) return;
    }
    lines.Add(text.substr(0, at), *written, text.substr(at));
  }

  std::vector<uint32_t>& m_hSamples;
  std::vector<uint32_t>& m_lSamples;
  // Lines written to the two files together, and the samples they carry, H
  // then L.
  uint64_t m_lines = 0;
  uint64_t m_samples[2] = {0, 0};
  OrgLinesBehind& m_hLines;
  OrgLinesBehind& m_lLines;
  uint8_t* m_payloadBuffer;
  FirstLines& m_first;
  DbtLineWithoutSamples m_hLine;  // kept between frames for their capacity
  DbtLineWithoutSamples m_lLine;
};

// Streams the reader's chunks through the passes. Passes run on the bytes
// where they lie in the view; only bytes carried over a window's end (whose
// view is about to go) are gathered in the accumulation buffer. The frames
// found are those of gathering every chunk in that buffer. True when the
// data ended with the file still whole; false when the reader failed (then
// the bytes carried are left alone: the frames of a file that was not read
// whole are lost anyway).
bool ConvertFrames(IConversionReporter& reporter, CDbtReader& reader, const std::string& path, uint8_t* accumulation,
                   FrameSink& sink) {
  auto inPlace = [&sink](const uint8_t* b, int32_t n) { return sink.ScanInPlace(b, n); };
  auto copying = [&sink](const uint8_t* b, int32_t n) { return sink.ScanCopying(b, n); };

  int32_t carried = 0;
  // The carried bytes lie in the view, just before the next chunk (else at
  // the front of the accumulation buffer).
  bool carriedInView = false;
  for (;;) {
    const uint8_t* chunk = nullptr;
    uint32_t delivered = 0;
    if (!reader.ReadInPlace(kChunkSize, chunk, delivered) || delivered == 0) break;
    if (reader.ViewPos() == delivered) reporter.Progress(path, reader.ViewBase(), reader.Size());

    const int32_t n = static_cast<int32_t>(delivered);
    const int32_t total = carried + n;
    const uint8_t* bytes;
    int32_t left;
    if (carried == 0 || carriedInView) {
      bytes = chunk - carried;
      left = ScanDbtPass(bytes, total, inPlace);
    } else {
      // At most a chunk is ever carried (the pass rules see to it), so the
      // two fit the buffer.
      std::memcpy(accumulation + carried, chunk, delivered);
      bytes = accumulation;
      left = ScanDbtPass(bytes, total, copying);
    }

    // The unconsumed bytes stay where they are while the next chunk follows
    // them in the same view; otherwise they move to the front of the buffer.
    carried = left;
    carriedInView = left <= n && reader.ViewPos() < CDbtReader::kWindowSize;
    if (!carriedInView) std::memmove(accumulation, bytes + total - left, static_cast<size_t>(left));
  }
  if (reader.Failed()) return false;
  // Reading ends only on a read after a used-up window, so what is carried
  // then was moved to the buffer.
  if (carried != 0 && !carriedInView) ScanDbtRest(accumulation, carried, copying);
  // Bytes lost while their window was read were read as zeros.
  return reader.StillWhole();
}

// The lines of a file scanned in ranges, straight into the two files.
class FilesOutput : public IDbtRangeOutput {
 public:
  FilesOutput(platform::CStdioFile& h, platform::CStdioFile& l, FirstLines& first)
      : m_files{&h, &l}, m_first(first) {}
  void Text(int channel, std::string_view lines) override { m_files[channel]->WriteString(lines); }
  // Written from the range's own memory, without a copy on this thread.
  void TextTakenOver(int channel, std::string& text, size_t from) override {
    m_files[channel]->WriteTakingOver(text, from);
  }
  void Line(int channel, std::string_view head, const uint32_t* samples, size_t count,
            std::string_view tail) override {
    // The file's first line is the first made this way.
    if (m_first.Waits() && !m_bFirstDone[channel]) {
      m_bFirstDone[channel] = true;
      const std::vector<uint32_t>* written = m_first.Take(channel, head, samples, count, tail);
      if (written == nullptr) return;
      samples = written->data();
      count = written->size();
    }
    platform::CStdioFile& file = *m_files[channel];
    file.WriteString(head);
    WriteSampleListText(file, samples, count);
    file.WriteString(tail);
  }

 private:
  platform::CStdioFile* m_files[2];
  FirstLines& m_first;
  bool m_bFirstDone[2] = {false, false};
};

// Bytes of a temporary copied behind a held first line at a time.
constexpr size_t kCopyBlock = 1 << 20;

// Appends the whole of the finished temporary at `path` to `out`; false
// when it cannot be read (the system's reason is the thread's last error).
bool AppendFileTo(const std::string& path, platform::CStdioFile& out) {
  platform::ReadOnlyFile rest;
  if (!rest.Open(path, platform::Sharing::kShared)) return false;
  const std::unique_ptr<char[]> block(new char[kCopyBlock]);
  for (uint64_t at = 0; at < rest.Size();) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyBlock, rest.Size() - at));
    if (!rest.ReadAt(at, block.get(), n)) return false;
    out.WriteString(std::string_view(block.get(), n));
    at += n;
  }
  return true;
}

// The stream of the reader's file as its windows deliver it, read by any
// thread: the bytes past the file's end read as zero.
DbtStreamRead StreamOf(const platform::ReadOnlyFile& file) {
  return [&file](uint64_t offset, uint8_t* destination, size_t length) {
    const uint64_t size = file.Size();
    const size_t inFile = offset >= size ? 0 : static_cast<size_t>(std::min<uint64_t>(length, size - offset));
    if (inFile > 0 && !file.ReadAt(offset, destination, inFile)) return false;
    std::memset(destination + inFile, 0, length - inFile);
    return true;
  };
}

}  // namespace

std::pair<std::string, std::string> DbtOrgPaths(const std::string& path, const ConversionOptions& options) {
  const std::string base = options.Placed(WithoutLast(path, kExtensionLength));
  return {base + "_H.org", base + "_L.org"};
}

EntryOutcome ConvertDbtFile(IConversionReporter& reporter, DbtCarryOver& carry, const std::string& path,
                            const ConversionOptions& options) {
  CDbtReader& reader = carry.m_dbtReader;
  ReaderCloser closeReader(reader);

  // Threads that map and unmap windows beside each other stop each other
  // at every unmap; beside other entries the windows are copied.
  reader.ReadInPlaceFromMapping(options.spareThreads == nullptr);
  if (!reader.Open(path)) {
    // The mark does not tell a missing file from an empty one; the front
    // end is told which.
    const bool empty = reader.HoldsFile() && reader.Size() == 0;
    const Reason reason = empty ? Reason{ReasonCode::kEmptyFile, "the file is empty"}
                                : Reason{ReasonOfError(platform::LastErrorCode(), ReasonCode::kCannotRead),
                                         "cannot read: " + platform::LastErrorText()};
    reporter.ReportProblem(path, reason.code, "not converted: " + reason.text);
    return EntryOutcome::kDbtCannotOpen;
  }
  if (!reader.MapView(0)) {
    const Reason reason = LastErrorReason(ReasonCode::kCannotRead);
    reporter.ReportProblem(path, reason.code, "not converted: cannot view: " + reason.text);
    return EntryOutcome::kDbtCannotView;
  }
  const std::unique_ptr<uint8_t[]> accumulation(new (std::nothrow) uint8_t[kAccumulationSize]);
  if (!accumulation) {
    // The mark says it; the reason gives it its code.
    reporter.ReportProblem(path, ReasonCode::kOutOfMemory, "not converted: out of memory");
    return EntryOutcome::kDbtNoReadBuffer;
  }

  const auto [hPath, lPath] = DbtOrgPaths(path, options);
  // Until both are committed below, the lines go to temporaries; every way
  // out before that (a return, an exception) removes them, and the ORG files
  // already there stay as they were.
  platform::CStdioFile hFile;
  platform::CStdioFile lFile;
  for (auto [file, orgPath] : {std::pair{&hFile, &hPath}, std::pair{&lFile, &lPath}}) {
    // Scanning and formatting keep this thread busy: the two files are
    // written by threads of their own meanwhile, at once.
    file->SetWritingBehind(true);
    if (const std::optional<Reason> refusal = OpenOrgOutput(*file, *orgPath, reader.Identity(), options, reporter)) {
      reporter.ReportProblem(path, refusal->code, refusal->text);
      return EntryOutcome::kUnmarked;
    }
  }

  // One payload buffer serves the whole conversion.
  const std::unique_ptr<uint8_t[]> payload(new (std::nothrow) uint8_t[kPayloadBufferSize]);
  if (!payload) {
    reporter.ReportProblem(path, ReasonCode::kOutOfMemory, "not converted: out of memory");
    return EntryOutcome::kDbtNoPayloadBuffer;
  }

  // A file that fails part way puts back the samples it was handed, as one
  // that fails before its first frame leaves them.
  std::vector<uint32_t> hCarried;
  std::vector<uint32_t> lCarried;
  bool carriedKept = false;
  std::string failure;
  ReasonCode failureCode = ReasonCode::kCannotRead;
  EntryOutcome outcome;
  try {
    hCarried = carry.m_hSamples;
    lCarried = carry.m_lSamples;
    carriedKept = true;
    // Gone before the files on every way out: no thread writes a file that
    // is being removed.
    OrgLinesBehind hLines(hFile);
    OrgLinesBehind lLines(lFile);
    FirstLines first(carry.m_pCarriedIn);
    FrameSink sink(carry, hLines, lLines, payload.get(), first);
    // A file of several ranges takes every thread it may use; the lines
    // are the same.
    const uint64_t streamEnd = reader.StreamEnd();
    const bool severalRanges = streamEnd > kDbtRangeSize;
    const uint64_t rangeCount = (streamEnd + kDbtRangeSize - 1) / kDbtRangeSize;
    const CBorrowedThreads borrowed(severalRanges ? options.spareThreads : nullptr,
                                    rangeCount > options.jobs ? static_cast<unsigned>(std::min<uint64_t>(
                                                                    rangeCount - options.jobs, kMaxBorrowed))
                                                              : 0);
    const unsigned threads = options.jobs + borrowed.Count();
    DbtRangesOutcome ranged;
    ranged.kind = DbtRangesOutcome::kNoThreads;
    if (threads > 1 && severalRanges) {
      FilesOutput files(hFile, lFile, first);
      ranged = ConvertDbtInRanges(StreamOf(reader.File()), streamEnd, kDbtRangeSize, threads, carry.m_hSamples,
                                  carry.m_lSamples, files, [&reporter, &path, &reader](uint64_t joined) {
                                    reporter.Progress(path, joined, reader.Size());
                                  });
      if (ranged.kind == DbtRangesOutcome::kOutOfMemory) throw std::bad_alloc();
    }
    bool whole;
    uint64_t lines;
    uint64_t hSamples;
    uint64_t lSamples;
    int systemError;
    if (ranged.kind == DbtRangesOutcome::kNoThreads) {
      whole = ConvertFrames(reporter, reader, path, accumulation.get(), sink);
      lines = sink.LinesPerFile();
      hSamples = sink.HSamples();
      lSamples = sink.LSamples();
      systemError = reader.FailureCode();
    } else {
      // Bytes lost while the ranges were read made their reads fail; the
      // file is asked once more whether it is still whole.
      whole = ranged.kind == DbtRangesOutcome::kConverted && reader.StillWhole();
      lines = ranged.lines;
      hSamples = ranged.samples;
      lSamples = ranged.samples;
      systemError = ranged.kind == DbtRangesOutcome::kUnreadable ? ranged.errorCode : reader.FailureCode();
    }
    if (whole) {
      hLines.Finish();
      lLines.Finish();
      platform::CStdioFile* outputs[2] = {&hFile, &lFile};
      // The files whose first lines were held: those lines, then the rest.
      platform::CStdioFile fronted[2];
      if (first.Waits()) {
        IDbtCarriedIn& in = *carry.m_pCarriedIn;
        // What follows the last header frame owes nothing to what came in:
        // it goes on before this file waits.
        if (lines > 0) in.CarryOn(carry.m_hSamples, carry.m_lSamples);
        if ((!first.Decided() || first.Held()) && !first.Wait()) {
          // The batch ended before the files before it ran: as if never run.
          hFile.Abandon();
          lFile.Abandon();
          return EntryOutcome::kUnmarked;
        }
        if (lines == 0) {
          // No header frame: what came in goes on, this file's samples after it.
          for (auto [to, own] : {std::pair{&first.Carried(0), &carry.m_hSamples},
                                 std::pair{&first.Carried(1), &carry.m_lSamples}}) {
            to->insert(to->end(), own->begin(), own->end());
          }
          in.CarryOn(first.Carried(0), first.Carried(1));
        } else {
          hSamples += first.Carried(0).size();
          lSamples += first.Carried(1).size();
        }
        if (first.Held()) {
          hFile.Finish();
          lFile.Finish();
          for (int channel = 0; channel < 2; ++channel) {
            const std::string& orgPath = channel == 0 ? hPath : lPath;
            fronted[channel].SetWritingBehind(true);
            if (const std::optional<Reason> refusal =
                    OpenOrgOutput(fronted[channel], orgPath, reader.Identity(), options, reporter)) {
              reporter.ReportProblem(path, refusal->code, refusal->text);
              return EntryOutcome::kUnmarked;
            }
            first.WriteHeld(channel, fronted[channel]);
            if (!AppendFileTo(outputs[channel]->TemporaryPath(), fronted[channel])) {
              throw platform::CFileException(outputs[channel]->TemporaryPath(), "read back",
                                             platform::LastErrorText());
            }
            outputs[channel]->Abandon();
            outputs[channel] = &fronted[channel];
          }
        }
      }
      platform::CStdioFile& hOut = *outputs[0];
      platform::CStdioFile& lOut = *outputs[1];
      try {
        // The two are one result: both complete before either takes its name.
        hOut.Finish();
        lOut.Finish();
        {
          // One commit: an interrupt waits for both renames, and never finds
          // H new beside an L of the run before.
          const platform::InterruptsHeld held;
          hOut.MoveIntoPlace();
          platform::PauseBetweenRenamesForTests();
          try {
            lOut.MoveIntoPlace();
          } catch (const platform::CFileException& e) {
            // The H file is in place: it is told of as written.
            reporter.OutputWritten(hPath, hOut.BytesWritten(), lines, hSamples);
            throw platform::CFileException(e.Path(), e.Operation(),
                                           e.Reason() + "; " + hPath + " was already replaced");
          }
        }
      } catch (const platform::CFileException& e) {
        // The other file's temporary goes too; one that stays (its folder
        // turned read-only, say) is named beside the failed file's own.
        std::string reason = e.Reason();
        for (platform::CStdioFile* other : {&hOut, &lOut}) {
          if (other->Path() == e.Path()) continue;
          other->Abandon();
          if (!other->LeftBehindText().empty()) reason += "; " + other->LeftBehindText();
        }
        throw platform::CFileException(e.Path(), e.Operation(), reason);
      }
      reporter.OutputWritten(hPath, hOut.BytesWritten(), lines, hSamples);
      reporter.OutputWritten(lPath, lOut.BytesWritten(), lines, lSamples);
      if (lines == 0) {
        reporter.Warning(path, ReasonCode::kNoOrgLine,
                         "no ORG line: the file holds no header frame; " + hPath + " and " + lPath + " are empty");
      }
      return EntryOutcome::kConverted;
    }
    failure = "cannot view: " + platform::SystemErrorText(systemError);
    failureCode = ReasonOfError(systemError, ReasonCode::kCannotRead);
    outcome = EntryOutcome::kDbtCannotView;
  } catch (const std::bad_alloc&) {
    failure = "out of memory: the samples since the last header frame do not fit";
    failureCode = ReasonCode::kOutOfMemory;
    outcome = EntryOutcome::kDbtNoPayloadBuffer;
  }
  hFile.Abandon();
  lFile.Abandon();
  if (carriedKept) {
    carry.m_hSamples = std::move(hCarried);
    carry.m_lSamples = std::move(lCarried);
  }
  reporter.ReportProblem(path, failureCode,
                         "not converted: " + failure + "; " + hPath + " and " + lPath + " were not changed");
  return outcome;
}
