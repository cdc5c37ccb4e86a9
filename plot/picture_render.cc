#include "plot/picture_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <new>

#include "plot/svg_canvas.h"

namespace {

// Dark ink on white, the waveform in one strong blue on a pale strip.
constexpr uint32_t kPaper = 0xFFFFFF;
constexpr uint32_t kInk = 0x1A1A1A;
constexpr uint32_t kQuietInk = 0x5F6670;
constexpr uint32_t kWarningInk = 0xB34700;
constexpr uint32_t kStripBackground = 0xF1F4F8;
constexpr uint32_t kRangeLine = 0xD5DCE6;
// The sample number ticks carried up through the strips, fainter than the
// range lines, so that a place can be followed from strip to strip.
constexpr uint32_t kGridLine = 0xE3E8EE;
constexpr uint32_t kTraceLine = 0x1F4E9C;
// A pair's L file, under the H file's blue: an orange that stays apart
// from it for the colour-blind too.
constexpr uint32_t kPartnerLine = 0xE07B00;
// The legend's swatches.
constexpr int kSwatchSize = 9;
// The overview's lines, and behind them the span of the drawn ones.
constexpr uint32_t kOverviewLine = 0x3C4A5C;
constexpr uint32_t kDrawnSpan = 0xFFD98A;
constexpr uint32_t kDrawnSpanEdge = 0xC98A00;
// The drawn span stays this wide, to be seen, however few lines it holds.
constexpr double kDrawnSpanMinWidth = 3;
constexpr int kDrawnBandHeight = 3;
// A trace of one point per sample is stroked this wide to be seen at a
// glance; a decimated one's bars are at least one pixel wide.
constexpr double kTraceLineWidth = 1.5;
constexpr double kBarMinWidth = 1.0;
constexpr double kSingleSampleRadius = 2.5;
// The sample number scale: at most this many steps, ticks this long, and
// room left of the last tick for its number.
constexpr uint64_t kMaxTicks = 10;
constexpr int kTickLength = 5;
constexpr double kTickTextSize = 7.5;
// How far a strip's greatest and least values stand in from its range lines.
constexpr double kValueInset = 3;

constexpr double kTitleSize = 13;
constexpr double kTextSize = 8.5;
// The text in "%.*g" of a value: enough digits for a sample text of
// "%.3f" of any 24-bit value.
constexpr int kValueDigits = 9;

std::string ValueText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*g", kValueDigits, value);
  return text;
}

std::string CountText(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The picture's texts, drawn on a canvas in the picture's few styles.
class Text {
 public:
  explicit Text(Canvas& canvas) : m_canvas(canvas) {}

  // Draws `text` with its top left at (x, y), cut with an ellipsis at
  // `width` (0: not cut); returns its width.
  int Draw(const std::string& text, double x, double y, double size, uint32_t color, bool bold = false,
           int width = 0, bool italic = false) {
    return m_canvas.DrawText(text, x, y, TextStyle{size, bold, italic}, color, width).width;
  }

  // Draws `text` from `x`, its middle at height `y`, cut at `width`.
  void DrawCentred(const std::string& text, double x, double y, double size, uint32_t color, int width) {
    const TextStyle style{size, false, false};
    const TextExtent extent = m_canvas.MeasureText(text, style);
    m_canvas.DrawText(text, x, y - extent.height / 2.0, style, color, width);
  }

  // The width `text` takes, drawn in `size`.
  int Measure(const std::string& text, double size, bool bold = false) {
    return m_canvas.MeasureText(text, TextStyle{size, bold, false}).width;
  }

 private:
  Canvas& m_canvas;
};

void Line(Canvas& canvas, double x0, double y0, double x1, double y1, uint32_t color) {
  const CanvasPoint ends[] = {{x0, y0}, {x1, y1}};
  canvas.Lines(ends, 1, 1, color);
}

std::string LineCountText(uint64_t count) { return CountText(count, "line", "lines"); }

// Where `v` stands from `min` (0) to `max` (1), for min < max. Values far
// apart (-1e308 and 1e308) are taken at half, so that their difference,
// which a double then cannot hold, stays finite.
double RangeFraction(double v, double min, double max) {
  const double span = max - min;
  const double fraction = std::isfinite(span) ? (v - min) / span : (v / 2 - min / 2) / (max / 2 - min / 2);
  return std::clamp(fraction, 0.0, 1.0);
}

// Where line `n` (from 1, up to `lines`) starts across the overview.
double LineX(double n, uint64_t lines) {
  return kTraceLeft + (n - 1) / static_cast<double>(lines) * kTraceWidth;
}

// The whole file, one column per pixel (or per line, when fewer), each a
// bar from its lines' least to their greatest value, over the span of the
// lines drawn below. Drawn once every line is read, with the heading.
// One file's overview bars, its `lines` spread over `allLines` across (a
// pair's shorter file ends short).
void DrawOverviewBars(Canvas& canvas, const OverviewTrace& overview, uint64_t allLines, uint32_t color,
                      const std::function<double(double)>& yOf) {
  const size_t columns = overview.lo.size();
  if (columns == 0) return;
  const double width = static_cast<double>(kTraceWidth) * static_cast<double>(overview.lines) / static_cast<double>(allLines);
  const double columnWidth = width / static_cast<double>(columns);
  const double barWidth = std::max(columnWidth, kBarMinWidth);
  std::vector<CanvasRect> bars;
  bars.reserve(columns);
  for (size_t c = 0; c < columns; ++c) {
    if (overview.lo[c] > overview.hi[c]) continue;  // no value in these lines
    const double barTop = yOf(overview.hi[c]) - kBarMinWidth / 2;
    const double height = yOf(overview.lo[c]) - yOf(overview.hi[c]) + kBarMinWidth;
    bars.push_back({kTraceLeft + static_cast<double>(c) * columnWidth, barTop, barWidth, height});
  }
  canvas.FillRectangles(bars.data(), bars.size(), color);
}

void DrawOverview(Canvas& canvas, Text& text, const PictureContent& content) {
  // A pair's two files share the overview: as many lines across as the
  // longer has, one scale up.
  OverviewTrace overview = content.overview;
  const OverviewTrace* partner = content.partner != nullptr ? &content.partner->overview : nullptr;
  if (partner != nullptr) {
    overview.lines = std::max(overview.lines, partner->lines);
    if (partner->anyValue) {
      overview.min = overview.anyValue ? std::min(overview.min, partner->min) : partner->min;
      overview.max = overview.anyValue ? std::max(overview.max, partner->max) : partner->max;
      overview.anyValue = true;
    }
  }
  const int top = kOverviewTop;
  const int y = top + kLabelTopPadding;
  text.Draw("Whole file", kMargin, y, kTextSize, kInk, true, kLabelWidth);
  text.Draw(LineCountText(overview.lines) + ", in file order", kMargin, y + kLabelRowHeight, kTextSize, kInk, false,
            kLabelWidth);
  uint64_t first = 0;
  uint64_t last = 0;
  const bool drawn = DrawnLineSpan(content, first, last);
  const std::string span = !drawn          ? "none of them drawn below"
                           : first == last ? "line " + std::to_string(first) + " drawn below, marked"
                                           : "lines " + std::to_string(first) + " to " + std::to_string(last) +
                                                 " drawn below, marked";
  text.Draw(span, kMargin, y + 2 * kLabelRowHeight, kTextSize, kQuietInk, false, kLabelWidth);

  const CanvasRect background{kTraceLeft, static_cast<double>(top), kTraceWidth, kOverviewHeight};
  canvas.FillRectangles(&background, 1, kStripBackground);
  if (overview.lines == 0) return;
  double left = 0;
  double right = 0;
  if (drawn) {
    left = LineX(static_cast<double>(first), overview.lines);
    right = LineX(static_cast<double>(last) + 1, overview.lines);
    if (right - left < kDrawnSpanMinWidth) {
      left = std::max<double>(kTraceLeft, std::min(left, kTraceLeft + kTraceWidth - kDrawnSpanMinWidth));
      right = left + kDrawnSpanMinWidth;
    }
    const CanvasRect span{left, static_cast<double>(top), right - left, kOverviewHeight};
    canvas.FillRectangles(&span, 1, kDrawnSpan);
  }
  // The span's edges and a band under it, drawn over the bars: a file of
  // many lines fills the overview with them.
  const auto drawSpanEdges = [&] {
    if (!drawn) return;
    const double l = std::round(left) + 0.5;
    const double r = std::max(l + 1, std::round(right) - 0.5);
    const double t = top + 0.5;
    const double b = top + kOverviewHeight - 0.5;
    const CanvasPoint edges[] = {{l, t}, {r, t}, {r, t}, {r, b}, {r, b}, {l, b}, {l, b}, {l, t}};
    canvas.Lines(edges, 4, 1, kDrawnSpanEdge);
    const CanvasRect band{left, static_cast<double>(top + kOverviewHeight), right - left, kDrawnBandHeight};
    canvas.FillRectangles(&band, 1, kDrawnSpanEdge);
  };
  // The first and the last line's numbers under it, below the band.
  const int numbersY = top + kOverviewHeight + kDrawnBandHeight + 1;
  text.Draw("1", kTraceLeft, numbersY, kTickTextSize, kQuietInk);
  const std::string lastNumber = std::to_string(overview.lines);
  text.Draw(lastNumber, kTraceLeft + kTraceWidth - text.Measure(lastNumber, kTickTextSize), numbersY, kTickTextSize,
            kQuietInk);
  if (!overview.anyValue) {
    drawSpanEdges();
    return;
  }
  const double bottom = top + kOverviewHeight - kTracePadding;
  const double high = top + kTracePadding;
  const double middle = top + kOverviewHeight / 2;
  const bool flat = overview.max <= overview.min;
  auto yOf = [&](double v) { return flat ? middle : bottom - RangeFraction(v, overview.min, overview.max) * (bottom - high); };
  if (!flat) {
    text.DrawCentred(ValueText(overview.max), kValueLeft, high + kValueInset, kTickTextSize, kQuietInk, kValueWidth);
    text.DrawCentred(ValueText(overview.min), kValueLeft, bottom - kValueInset, kTickTextSize, kQuietInk,
                     kValueWidth);
  } else {
    text.DrawCentred(ValueText(overview.min), kValueLeft, middle, kTickTextSize, kQuietInk, kValueWidth);
  }
  if (partner != nullptr) DrawOverviewBars(canvas, *partner, overview.lines, kPartnerLine, yOf);
  DrawOverviewBars(canvas, content.overview, overview.lines, kOverviewLine, yOf);
  drawSpanEdges();
}

// A pair's legend, at the right of the title: each file's name in its
// colour, after a swatch of it.
void DrawLegend(Canvas& canvas, Text& text, const PictureContent& content) {
  const std::string entries[] = {content.title, content.partner->title};
  const uint32_t colors[] = {kTraceLine, kPartnerLine};
  constexpr int kEntryGap = 18;
  constexpr int kMaxEntryWidth = 300;
  int widths[2];
  for (int i = 0; i < 2; ++i) widths[i] = std::min(text.Measure(entries[i], kTextSize + 1, true), kMaxEntryWidth);
  int x = kPictureWidth - kMargin - (kSwatchSize + 6) * 2 - widths[0] - widths[1] - kEntryGap;
  const int y = kMargin + 3;
  for (int i = 0; i < 2; ++i) {
    const CanvasRect swatch{static_cast<double>(x), y + 2.0, kSwatchSize, kSwatchSize};
    canvas.FillRectangles(&swatch, 1, colors[i]);
    x += kSwatchSize + 6;
    text.Draw(entries[i], x, y, kTextSize + 1, colors[i], true, kMaxEntryWidth);
    x += widths[i] + kEntryGap;
  }
}

void DrawHeading(Canvas& canvas, Text& text, const PictureContent& content) {
  // Drawn last, over the paper the strips were drawn on.
  const bool paired = content.partner != nullptr;
  text.Draw(paired ? content.title + " with " + content.partner->title : content.title, kMargin, kMargin, kTitleSize,
            kInk, true, (paired ? kPictureWidth / 2 : kPictureWidth) - 2 * kMargin);
  if (paired) DrawLegend(canvas, text, content);
  const HeadingText heading = HeadingTextOf(content);
  const int y = kMargin + kHeadingHeight / 2;
  const int w = text.Draw(heading.counts, kMargin, y, kTextSize + 1, kQuietInk);
  if (!heading.skipped.empty()) text.Draw(heading.skipped, kMargin + w, y, kTextSize + 1, kWarningInk, true);
  DrawOverview(canvas, text, content);
}

// The longest trace drawn: all strips share one scale across, so that a
// line cut short ends short.
size_t LongestTrace(const PictureContent& content) {
  size_t longest = 0;
  for (const PictureStrip& strip : content.strips) longest = std::max(longest, strip.trace.sampleCount);
  if (content.partner != nullptr) longest = std::max(longest, LongestTrace(*content.partner));
  return longest;
}

// A step of 1, 2 or 5 times a power of ten that gives at most kMaxTicks
// steps across `longest`.
uint64_t TickStep(size_t longest) {
  uint64_t step = 1;
  for (;;) {
    for (const uint64_t factor : {1, 2, 5}) {
      if (longest / (step * factor) <= kMaxTicks) return step * factor;
    }
    step *= 10;
  }
}

// Across, the strips share one scale of `longest` samples: sample i (from
// 0) has the i-th of `longest` equal spans of the width, and a trace of one
// point per sample puts it in the middle of its span.
double SampleMiddleX(double index, size_t longest) {
  return kTraceLeft + (index + 0.5) / static_cast<double>(longest) * kTraceWidth;
}

// The samples the scale marks, numbered from 1 as the warnings number
// them: the first, then every multiple of the step.
std::vector<uint64_t> TickedSamples(size_t longest) {
  const uint64_t step = TickStep(longest);
  std::vector<uint64_t> ticked = {1};
  for (uint64_t n = step; n <= longest; n += step) {
    if (n > 1) ticked.push_back(n);
  }
  return ticked;
}

// Sample number `n`'s tick, in the middle of a pixel column, for sharp
// lines.
double TickX(uint64_t n, size_t longest) {
  return std::round(SampleMiddleX(static_cast<double>(n - 1), longest)) - 0.5;
}

void DrawGrid(Canvas& canvas, int top, size_t longest) {
  if (longest == 0) return;
  std::vector<CanvasPoint> ends;
  for (const uint64_t n : TickedSamples(longest)) {
    if (n == 1) continue;  // at the strip's left edge
    ends.push_back({TickX(n, longest), static_cast<double>(top)});
    ends.push_back({TickX(n, longest), static_cast<double>(top + kStripHeight)});
  }
  canvas.Lines(ends.data(), ends.size() / 2, 1, kGridLine);
}

// What a strip is drawn from and to, upwards.
struct ValueScale {
  double min = 0;
  double max = 0;
};

// A strip's samples, when it has any to draw.
bool HasSamples(const PictureStrip* strip) {
  return strip != nullptr && !strip->holdsSentenceToken && strip->trace.sampleCount > 0;
}

// Widens `scale` (`any`: whether it holds anything yet) to `strip`'s values.
void Widen(ValueScale& scale, bool& any, const PictureStrip* strip) {
  if (!HasSamples(strip)) return;
  scale.min = any ? std::min(scale.min, strip->trace.min) : strip->trace.min;
  scale.max = any ? std::max(scale.max, strip->trace.max) : strip->trace.max;
  any = true;
}

// Strip `i` of a picture's file and of its partner, if they have one.
const PictureStrip* StripOf(const PictureContent& content, size_t i) {
  return i < content.strips.size() ? &content.strips[i] : nullptr;
}
const PictureStrip* PartnerStripOf(const PictureContent& content, size_t i) {
  return content.partner != nullptr ? StripOf(*content.partner, i) : nullptr;
}

// The one scale of every strip's values (--scale=common), else none.
bool CommonScale(const PictureContent& content, ValueScale& scale) {
  if (content.scale != PictureScale::kCommon) return false;
  bool any = false;
  for (size_t i = 0; i < StripCount(content); ++i) {
    Widen(scale, any, StripOf(content, i));
    Widen(scale, any, PartnerStripOf(content, i));
  }
  return any;
}

// One trace, on its strip's scale, in `color`.
void DrawTraceShape(Canvas& canvas, const SampleTrace& trace, size_t longest, uint32_t color,
                    const std::function<double(double)>& yOf) {
  const size_t columns = trace.lo.size();
  const double width = static_cast<double>(kTraceWidth) * static_cast<double>(trace.sampleCount) / static_cast<double>(longest);
  if (columns == 1) {
    const double x = std::max(SampleMiddleX(0, longest), kTraceLeft + kSingleSampleRadius + 1);
    canvas.FillCircle({x, yOf(trace.lo[0])}, kSingleSampleRadius, color);
    return;
  }
  const double columnWidth = width / static_cast<double>(columns);
  if (trace.sampleCount <= columns) {
    // A sample a column: the line through them, each in the middle of its
    // span (a bar, below, spans those of its samples).
    std::vector<CanvasPoint> points(columns);
    for (size_t c = 0; c < columns; ++c) points[c] = {SampleMiddleX(static_cast<double>(c), longest), yOf(trace.lo[c])};
    canvas.Polyline(points.data(), points.size(), kTraceLineWidth, color);
    return;
  }
  // More samples than columns: each column a bar from its least to its
  // greatest sample, reaching to where the column before it ends, so the
  // trace has no gaps (and a single sample's spike is a bar of its own).
  const double barWidth = std::max(columnWidth, kBarMinWidth);
  std::vector<CanvasRect> bars(columns);
  for (size_t c = 0; c < columns; ++c) {
    double lo = trace.lo[c];
    double hi = trace.hi[c];
    if (c > 0) {
      hi = std::max(hi, trace.lo[c - 1]);
      lo = std::min(lo, trace.hi[c - 1]);
    }
    const double barTop = yOf(hi) - kBarMinWidth / 2;
    const double height = yOf(lo) - yOf(hi) + kBarMinWidth;
    bars[c] = {kTraceLeft + static_cast<double>(c) * columnWidth, barTop, barWidth, height};
  }
  canvas.FillRectangles(bars.data(), bars.size(), color);
}

// The traces of a strip: its own (`strip`, may be null when only the
// partner has this line) and, under it, its partner's line, both on one
// scale so that they compare.
void DrawTraces(Canvas& canvas, Text& text, const PictureStrip* strip, const PictureStrip* partner, int top,
                size_t longest, const ValueScale* common) {
  const double bottom = top + kStripHeight - kTracePadding;
  const double high = top + kTracePadding;
  const double middle = top + kStripHeight / 2;
  const PictureStrip* shown = strip != nullptr ? strip : partner;
  if (shown->holdsSentenceToken) {
    // What it is, rather than a sample it is not.
    const int w = text.Draw("sentence token in place of samples: ", kTraceLeft + 8, middle - 8, kTextSize,
                            kQuietInk, false, 0, true);
    text.Draw(shown->sentenceToken.empty() ? "(empty)" : shown->sentenceToken, kTraceLeft + 8 + w, middle - 8,
              kTextSize, kInk, true, kTraceWidth - 16 - w);
    return;
  }
  ValueScale scale;
  bool any = false;
  Widen(scale, any, strip);
  Widen(scale, any, partner);
  if (!any) {
    text.Draw("no samples", kTraceLeft + 8, middle - 8, kTextSize, kQuietInk, false, 0, true);
    return;
  }
  if (common != nullptr) scale = *common;
  const bool flat = scale.max <= scale.min;
  // A flat trace runs through the middle of a pixel row, sharp.
  auto yOf = [&](double v) {
    return flat ? middle + 0.5 : bottom - RangeFraction(v, scale.min, scale.max) * (bottom - high);
  };
  // The range drawn, top and bottom, its values beside the strip's right
  // edge.
  const CanvasPoint range[] = {{kTraceLeft, high + 0.5},
                               {kTraceLeft + kTraceWidth, high + 0.5},
                               {kTraceLeft, bottom + 0.5},
                               {kTraceLeft + kTraceWidth, bottom + 0.5}};
  canvas.Lines(range, 2, 1, kRangeLine);
  if (!flat) {
    // Each just inside its edge of the strip, clear of the next strip's.
    text.DrawCentred(ValueText(scale.max), kValueLeft, high + kValueInset, kTickTextSize, kQuietInk, kValueWidth);
    text.DrawCentred(ValueText(scale.min), kValueLeft, bottom - kValueInset, kTickTextSize, kQuietInk, kValueWidth);
  } else {
    text.DrawCentred(ValueText(scale.min), kValueLeft, middle + 0.5, kTickTextSize, kQuietInk, kValueWidth);
  }
  if (HasSamples(partner)) DrawTraceShape(canvas, partner->trace, longest, kPartnerLine, yOf);
  if (HasSamples(strip)) DrawTraceShape(canvas, strip->trace, longest, kTraceLine, yOf);
}

// "20 samples", "20 samples, flat".
std::string SampleCountText(const PictureStrip& strip) {
  if (strip.holdsSentenceToken) return "no samples: a sentence token";
  const SampleTrace& trace = strip.trace;
  if (trace.sampleCount == 0) return {};
  std::string count = CountText(trace.sampleCount, "sample", "samples");
  if (trace.sampleCount > 1 && trace.min == trace.max) count += ", flat";
  return count;
}

void DrawStrip(Canvas& canvas, Text& text, const PictureStrip* strip, const PictureStrip* partner, int top,
               size_t longest, const ValueScale* common) {
  const int labelWidth = kLabelWidth;
  int x = kMargin;
  int y = top + kLabelTopPadding;
  // The labels of the line drawn, or of its partner's where it has none.
  const PictureStrip& labelled = strip != nullptr ? *strip : *partner;
  const int w = text.Draw(labelled.recordNumber, x, y, kTextSize, kInk, true, labelWidth / 3);
  text.Draw(labelled.dateTime, x + w + 8, y, kTextSize, kInk, false, labelWidth - w - 8);
  text.Draw(labelled.fields, x, y + kLabelRowHeight, kTextSize, kInk, false, labelWidth);
  // The values themselves stand beside the strip's edges; of a pair, each
  // file's count in its colour.
  if (partner == nullptr || strip == nullptr) {
    text.Draw(SampleCountText(labelled), x, y + 2 * kLabelRowHeight, kTextSize,
              strip == nullptr ? kPartnerLine : kQuietInk, false, labelWidth);
  } else {
    const std::string own = SampleCountText(*strip);
    const int ownWidth = own.empty() ? 0 : text.Draw(own, x, y + 2 * kLabelRowHeight, kTextSize, kTraceLine, false,
                                                     labelWidth / 2 - 4);
    text.Draw(SampleCountText(*partner), x + (ownWidth > 0 ? ownWidth + 8 : 0), y + 2 * kLabelRowHeight, kTextSize,
              kPartnerLine, false, labelWidth / 2 - 4);
  }

  const CanvasRect background{kTraceLeft, static_cast<double>(top), kTraceWidth, kStripHeight};
  canvas.FillRectangles(&background, 1, kStripBackground);
  if (HasSamples(strip) || HasSamples(partner)) DrawGrid(canvas, top, longest);
  DrawTraces(canvas, text, strip, partner, top, longest, common);
}

// Under the strips: the sample numbers, on the scale all strips share, and
// how to read a strip upwards.
void DrawFooter(Canvas& canvas, Text& text, const PictureContent& content, size_t longest) {
  const int y = StripTop(StripCount(content)) - kStripGap + 1;
  for (const uint64_t n : TickedSamples(longest)) {
    const double x = TickX(n, longest);
    Line(canvas, x, y, x, y + kTickLength, kQuietInk);
    const std::string label = std::to_string(n);
    // Centred under its tick, but not past the strips' edges.
    const int width = text.Measure(label, kTickTextSize);
    const double labelX = std::clamp(x - width / 2.0, static_cast<double>(kTraceLeft),
                                     static_cast<double>(kTraceLeft + kTraceWidth - width));
    text.Draw(label, labelX, y + kTickLength, kTickTextSize, kQuietInk);
  }
  const std::string note =
      content.scale == PictureScale::kCommon
          ? "Across: sample number (from 1), one scale for all strips. Up: one scale too, from the least to the "
            "greatest value drawn."
          : "Across: sample number (from 1), one scale for all strips. Up: each strip from its least to its "
            "greatest value, given at its right.";
  text.Draw(note, kTraceLeft, y + kTickLength + kLabelRowHeight - 2, kTextSize, kQuietInk, false, kTraceWidth);
}

}  // namespace

namespace {

HeadingText HeadingTextOfOne(const PictureContent& content) {
  HeadingText heading;
  heading.counts = CountText(content.strips.size(), "line drawn", "lines drawn");
  if (content.firstLine != 0) {
    const std::string from = std::to_string(content.firstLine);
    const std::string to = std::to_string(LastLineAsked(content));
    heading.counts += " of lines " + from + " to " + to + " (--lines=" + from + "-" + to + ")";
    if (content.overview.lines < content.firstLine) {
      heading.counts += ", past the end of the file's " + LineCountText(content.overview.lines);
    }
    if (content.leftOut > 0) heading.counts += ", " + std::to_string(content.leftOut) + " more left out";
  } else if (content.leftOut > 0) {
    heading.counts += ", " + std::to_string(content.leftOut) + " more left out (at most " +
                      std::to_string(content.stripLimit) + " are drawn: --lines)";
  }
  if (content.skipped > 0) {
    heading.skipped = "; " + CountText(content.skipped, "malformed line", "malformed lines") + " skipped";
  }
  return heading;
}

}  // namespace

HeadingText HeadingTextOf(const PictureContent& content) {
  HeadingText heading = HeadingTextOfOne(content);
  if (content.partner == nullptr) return heading;
  // A pair: each file's counts, and the malformed lines of both.
  const HeadingText partner = HeadingTextOfOne(*content.partner);
  heading.counts = "H: " + heading.counts + "; L: " + partner.counts;
  const uint64_t skipped = content.skipped + content.partner->skipped;
  heading.skipped = skipped == 0 ? "" : "; " + CountText(skipped, "malformed line", "malformed lines") + " skipped";
  return heading;
}

void DrawPictureBody(Canvas& canvas, const PictureContent& content) {
  canvas.Clear(kPaper);
  Text text(canvas);
  const size_t longest = LongestTrace(content);
  ValueScale common;
  const ValueScale* scale = CommonScale(content, common) ? &common : nullptr;
  for (size_t i = 0; i < StripCount(content); ++i) {
    DrawStrip(canvas, text, StripOf(content, i), PartnerStripOf(content, i), StripTop(i), longest, scale);
  }
  if (longest > 0) DrawFooter(canvas, text, content, longest);
}

void DrawPictureHeading(Canvas& canvas, const PictureContent& content) {
  Text text(canvas);
  DrawHeading(canvas, text, content);
}

PictureDrawing::PictureDrawing(PictureFormat format, size_t strips) : m_format(format) {
  const int height = PictureHeight(strips);
  // An SVG picture's texts are measured as the pixels' renderer draws
  // them, on a canvas of one pixel.
  m_pixels = NewPixelCanvas(format == PictureFormat::kSvg ? 1 : kPictureWidth, format == PictureFormat::kSvg ? 1 : height,
                            m_failure);
  if (m_pixels != nullptr && format == PictureFormat::kSvg) {
    m_svg = std::make_unique<SvgCanvas>(kPictureWidth, height, *m_pixels);
  }
}

PictureDrawing::~PictureDrawing() = default;

Canvas* PictureDrawing::Drawn() {
  if (m_svg != nullptr) return m_svg.get();
  return m_pixels.get();
}

void PictureDrawing::DrawStrips(const PictureContent& content) {
  if (Canvas* canvas = Drawn()) DrawPictureBody(*canvas, content);
}

bool PictureDrawing::Finish(const PictureContent& content, std::string& bytes, std::string& failure) {
  bytes.clear();
  Canvas* canvas = Drawn();
  if (canvas == nullptr) {
    failure = m_failure;
    return false;
  }
  DrawPictureHeading(*canvas, content);
  if (canvas->Failed(failure)) return false;
  if (m_svg != nullptr) return m_svg->Finish(bytes, failure);
  return m_pixels->EncodePng(bytes, failure);
}

RasterPicture PictureDrawing::Raster(const PictureContent& content) {
  if (m_format != PictureFormat::kPng || m_pixels == nullptr) return {};
  DrawPictureHeading(*m_pixels, content);
  if (m_pixels->Failed(m_failure)) return {};
  return m_pixels->Pixels();
}

bool RenderPicture(const PictureContent& content, PictureFormat format, std::string& bytes, std::string& failure) {
  PictureDrawing drawing(format, StripCount(content));
  drawing.DrawStrips(content);
  return drawing.Finish(content, bytes, failure);
}

RasterPicture RenderRaster(const PictureContent& content) {
  PictureDrawing drawing(PictureFormat::kPng, StripCount(content));
  drawing.DrawStrips(content);
  return drawing.Raster(content);
}
