// Any bytes as an ORG file, read for its picture as `tessival plot` reads it
// (plot/org_file_reading.h), twice: with as many lines drawn as a picture
// may hold, and with only the first, the rest checked in ranges. Both must
// tell every line alike (the same warnings, and each line drawn, left out
// or skipped once); what is drawn must be labels of UTF-8 on one row, cut
// to what a strip shows, and traces whose columns lie within their values.
// The drawing itself is left out: what the reader hands it is checked
// here, and the drawing of hostile values in tests/plot_test.cc.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/conversion_reporter.h"
#include "fuzz/fuzz_support.h"
#include "platform/read_only_file.h"
#include "plot/label_text.h"
#include "plot/org_file_reading.h"
#include "plot/picture_content.h"
#include "plot/picture_layout.h"

namespace {

// A row of labels joins at most three fields, three spaces apart; each is
// cut to kLabelCharacters and an ellipsis, and isolated in direction: an
// isolate around it, and one closed for each it could have left open.
constexpr size_t kMaxFieldCharacters = (kLabelCharacters + 1) + kLabelCharacters + 2;
constexpr size_t kMaxRowCharacters = 3 * kMaxFieldCharacters + 2 * 3;

struct Warnings : IConversionReporter {
  void ShowSystemError(const std::string&, ReasonCode, const std::string&) override { abort(); }
  void ReportProblem(const std::string&, ReasonCode, const std::string&) override { abort(); }
  void Warning(const std::string& path, ReasonCode, const std::string& message) override {
    said.push_back(path + ": " + message);
  }
  std::vector<std::string> said;
};

size_t Characters(std::string_view utf8) {
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

void CheckLabel(std::string_view label, size_t maxCharacters) {
  if (!IsValidUtf8(label) || Characters(label) > maxCharacters) abort();
  for (const char c : label) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) abort();
  }
  if (label.find("\xE2\x80\xA8") != std::string_view::npos || label.find("\xE2\x80\xA9") != std::string_view::npos) {
    abort();
  }
}

void CheckTrace(const SampleTrace& trace) {
  const size_t columns = std::min(trace.sampleCount, static_cast<size_t>(kTraceWidth));
  if (trace.lo.size() != columns || trace.hi.size() != columns) abort();
  if (columns == 0) {
    if (trace.min != 0 || trace.max != 0) abort();
    return;
  }
  if (!std::isfinite(trace.min) || !std::isfinite(trace.max) || trace.min > trace.max) abort();
  for (size_t c = 0; c < columns; ++c) {
    if (!(trace.min <= trace.lo[c] && trace.lo[c] <= trace.hi[c] && trace.hi[c] <= trace.max)) abort();
  }
  if (*std::min_element(trace.lo.begin(), trace.lo.end()) != trace.min) abort();
  if (*std::max_element(trace.hi.begin(), trace.hi.end()) != trace.max) abort();
}

bool SameStrip(const PictureStrip& a, const PictureStrip& b) {
  return a.recordNumber == b.recordNumber && a.dateTime == b.dateTime && a.fields == b.fields &&
         a.holdsSentenceToken == b.holdsSentenceToken && a.sentenceToken == b.sentenceToken &&
         a.trace.sampleCount == b.trace.sampleCount && a.trace.lo == b.trace.lo && a.trace.hi == b.trace.hi;
}

PictureContent Read(const std::string& path, size_t stripLimit, Warnings& warnings) {
  platform::ReadOnlyFile file;
  if (!file.Open(path, platform::Sharing::kShared)) abort();
  PictureContentReader reader("input.org", stripLimit);
  int drawnLinesRead = 0;
  if (!ReadOrgFile(file, path, reader, warnings, [&] { ++drawnLinesRead; })) abort();
  if (drawnLinesRead != 1) abort();
  return reader.Content();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const fuzz::InputFolder folder;
  const std::string path = folder / "input.org";
  fuzz::WriteWhole(path, bytes);
  Warnings allWarnings;
  Warnings firstWarnings;
  const PictureContent all = Read(path, kMaxStripCount, allWarnings);
  const PictureContent first = Read(path, 1, firstWarnings);

  // A line ends at LF; the last one may have none.
  const uint64_t lines =
      static_cast<uint64_t>(std::count(bytes.begin(), bytes.end(), '\n')) + (!bytes.empty() && bytes.back() != '\n');
  for (const PictureContent* content : {&all, &first}) {
    if (content->strips.size() > content->stripLimit) abort();
    if (content->strips.size() + content->leftOut + content->skipped != lines) abort();
  }
  if (allWarnings.said != firstWarnings.said || all.skipped != first.skipped) abort();
  if (allWarnings.said.size() > kMalformedLinesNamed + 1) abort();
  // The line drawn in both, drawn alike.
  if (first.strips.size() != std::min<size_t>(all.strips.size(), 1)) abort();
  if (!first.strips.empty() && !SameStrip(first.strips[0], all.strips[0])) abort();

  for (const PictureStrip& strip : all.strips) {
    CheckLabel(strip.recordNumber, kLabelCharacters + 1);
    CheckLabel(strip.dateTime, kMaxRowCharacters);
    CheckLabel(strip.fields, kMaxRowCharacters);
    CheckLabel(strip.sentenceToken, kLabelCharacters + 1);
    if (strip.holdsSentenceToken && strip.trace.sampleCount != 0) abort();
    CheckTrace(strip.trace);
  }
  return 0;
}
