// How a fuzz input of the PL1 and DBT targets becomes the file that is
// converted. Inputs stay small; a window end is reached by padding that is
// generated here, not fuzzed.
//
// The first byte picks the layout: mode = byte % 3, step = byte / 3. The
// rest are the fuzzed bytes.
//   plain   the fuzzed bytes are the whole file
//   window  padding, then the fuzzed bytes, starting `before` bytes ahead of
//           the end of the first DBT window (512 KiB) or PL1 view (256 KiB),
//           so that they run across it when they are longer than `before`
// Two kinds of padding, both of which leave the end of the data to the
// fuzzed bytes (the DBT reader's data end is its last non-zero byte; PL1
// records end at an all-zero record):
//   DBT   noise without a sync, or sample frames (their samples reach the
//         lines of header frames among the fuzzed bytes; the last frame is
//         cut where the fuzzed bytes begin, unless they begin on a frame)
//   PL1   records the converter skips, or a sentence and then sample
//         records with non-zero raw values (gathered into the line of the
//         next sentence, which the fuzzed bytes may hold)
// An empty input is an empty file.
#ifndef TESSIVAL_FUZZ_FUZZ_LAYOUT_H_
#define TESSIVAL_FUZZ_FUZZ_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "dbt/dbt_reader.h"
#include "pl1/large_file_mapping.h"
#include "pl1/pulse_record.h"

namespace fuzz {

enum class InputKind { kPl1, kDbt };

enum class LayoutMode { kPlain = 0, kWindowPadA = 1, kWindowPadB = 2 };
inline constexpr unsigned kLayoutModes = 3;

// The reading units the window layouts aim at.
inline constexpr size_t kDbtWindowSize = CDbtReader::kWindowSize;
inline constexpr size_t kPl1ViewSize = CLargeFileMapping<CESPulse>::kViewSize;
inline constexpr size_t kPl1RecordSize = CESPulse::kSize;

// DBT: steps below kDbtFineSteps place the fuzzed bytes that many bytes
// ahead of the window end (a sync or frame tail split a few bytes before it);
// the steps above go kDbtCoarseStep bytes each, far enough (13824 bytes) for
// a longest frame (8192 bytes) carried in front of a whole chunk.
inline constexpr unsigned kDbtFineSteps = 32;
inline constexpr size_t kDbtCoarseStep = 256;
// PL1: whole records ahead of the view end (up to 85); the fuzzed bytes
// then start on a record.
inline constexpr size_t kPl1StepSize = kPl1RecordSize;

inline constexpr unsigned kMaxStep = 255 / kLayoutModes;
static_assert((kMaxStep - kDbtFineSteps + 1) * kDbtCoarseStep < kDbtWindowSize, "padding comes first");
static_assert(kMaxStep * kPl1StepSize < kPl1ViewSize, "padding comes first");

struct Layout {
  LayoutMode mode = LayoutMode::kPlain;
  size_t before = 0;  // fuzzed bytes ahead of the window end (window modes)
};

inline Layout ReadLayout(InputKind kind, uint8_t selector) {
  Layout layout;
  layout.mode = static_cast<LayoutMode>(selector % kLayoutModes);
  const unsigned step = selector / kLayoutModes;
  if (kind == InputKind::kPl1) {
    layout.before = step * kPl1StepSize;
  } else {
    layout.before = step < kDbtFineSteps ? step : (step - kDbtFineSteps + 1) * kDbtCoarseStep;
  }
  return layout;
}

namespace layout_detail {

// Noise: not zero, and no '$', so no sync can start in it.
inline constexpr char kDbtNoise = '\xA5';
// A well-formed sample frame: type 0, four unused bytes, the H and L
// samples, then kDbtPadEntries three-byte entries. The entries make the
// frames few enough to be quick to decode, yet a window still holds more
// samples than a line writes at a time (4096).
inline constexpr uint32_t kDbtPadEntries = 27;
inline constexpr size_t kDbtSampleDataLength = 15 + 3 * kDbtPadEntries;
inline constexpr size_t kDbtSampleFrameSize = kDbtSampleDataLength + 12;
inline constexpr uint32_t kPl1TagSkipped = CESPulse::kTagSkipped1;
inline constexpr uint32_t kPl1TagSentence = CESPulse::kTagSentence;
inline constexpr uint32_t kPl1MaxRaw = 0xFFFF;
// The first line of a file carries no samples, so the samples padding opens
// with a sentence of its own.
inline constexpr char kPl1PadSentence[] = "0,2026-12-22 03:04:05,pad,pad,pad,0.5,pad,pad,pad";

inline void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string DbtSampleFrame(uint32_t h, uint32_t l) {
  std::string data(1, '\0');  // type: sample frame
  data.append(4, '\0');
  PutLe(data, h, 3);
  PutLe(data, l, 3);
  PutLe(data, kDbtPadEntries, 2);
  PutLe(data, 0, 2);
  data.append(3 * kDbtPadEntries, '\x07');
  uint8_t x = 0;
  for (char c : data) x ^= static_cast<uint8_t>(c);
  std::string frame = "$DE\x01\x02\x03";
  PutLe(frame, static_cast<uint32_t>(data.size()), 2);
  frame += data;
  frame += '*';
  frame += static_cast<char>(x);
  frame += "\r\n";
  return frame;
}

// Padding up to the window end; a layout keeps as much of its front as it
// needs.
inline std::string WindowDbtPadding(LayoutMode mode) {
  if (mode == LayoutMode::kWindowPadA) return std::string(kDbtWindowSize, kDbtNoise);
  // Noise first, so that the last frame ends at the window end.
  std::string pad(kDbtWindowSize % kDbtSampleFrameSize, kDbtNoise);
  pad.reserve(kDbtWindowSize);
  for (uint32_t i = 0; pad.size() < kDbtWindowSize; ++i) pad += DbtSampleFrame(i, i * 3);
  return pad;
}

inline std::string WindowPl1Padding(LayoutMode mode) {
  std::string pad;
  pad.reserve(kPl1ViewSize);
  for (uint32_t i = 0; pad.size() < kPl1ViewSize; ++i) {
    std::string record;
    if (mode == LayoutMode::kWindowPadA) {
      PutLe(record, kPl1TagSkipped, 4);
    } else if (i == 0) {
      PutLe(record, kPl1TagSentence, 4);
      record += kPl1PadSentence;
    } else {
      PutLe(record, 0, 4);  // tag 0: a sample
      PutLe(record, 1 + i % kPl1MaxRaw, 2);
    }
    record.resize(kPl1RecordSize, '\0');
    pad += record;
  }
  return pad;
}

// Made once per kind, since nearly every input needs one.
inline const std::string& WindowPadding(InputKind kind, LayoutMode mode) {
  static const std::string dbtA = WindowDbtPadding(LayoutMode::kWindowPadA);
  static const std::string dbtB = WindowDbtPadding(LayoutMode::kWindowPadB);
  static const std::string pl1A = WindowPl1Padding(LayoutMode::kWindowPadA);
  static const std::string pl1B = WindowPl1Padding(LayoutMode::kWindowPadB);
  if (kind == InputKind::kDbt) return mode == LayoutMode::kWindowPadA ? dbtA : dbtB;
  return mode == LayoutMode::kWindowPadA ? pl1A : pl1B;
}

}  // namespace layout_detail

// The file for a fuzz input of `size` bytes at `data`.
inline std::string LayOut(InputKind kind, const uint8_t* data, size_t size) {
  if (size == 0) return {};
  const Layout layout = ReadLayout(kind, data[0]);
  const char* fuzzed = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;
  if (layout.mode == LayoutMode::kPlain) return std::string(fuzzed, length);
  // The padding's last `before` bytes give way to the fuzzed bytes.
  const std::string& pad = layout_detail::WindowPadding(kind, layout.mode);
  std::string file(pad, 0, pad.size() - layout.before);
  file.append(fuzzed, length);
  return file;
}

}  // namespace fuzz

#endif  // TESSIVAL_FUZZ_FUZZ_LAYOUT_H_
