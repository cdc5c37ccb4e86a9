#include "plot/picture_render.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include "plot/png_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

struct Color {
  double r, g, b;
};
constexpr Color Rgb(uint32_t rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

// Dark ink on white, the waveform in one strong blue on a pale strip.
constexpr Color kPaper = Rgb(0xFFFFFF);
constexpr Color kInk = Rgb(0x1A1A1A);
constexpr Color kQuietInk = Rgb(0x5F6670);
constexpr Color kWarningInk = Rgb(0xB34700);
constexpr Color kStripBackground = Rgb(0xF1F4F8);
constexpr Color kRangeLine = Rgb(0xD5DCE6);
// The sample number ticks carried up through the strips, fainter than the
// range lines, so that a place can be followed from strip to strip.
constexpr Color kGridLine = Rgb(0xE3E8EE);
constexpr Color kTraceLine = Rgb(0x1F4E9C);
// The overview's lines, and behind them the span of the drawn ones.
constexpr Color kOverviewLine = Rgb(0x3C4A5C);
constexpr Color kDrawnSpan = Rgb(0xFFD98A);
constexpr Color kDrawnSpanEdge = Rgb(0xC98A00);
// The drawn span stays this wide, to be seen, however few lines it holds.
constexpr double kDrawnSpanMinWidth = 3;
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

// Latin texts in DejaVu Sans; Chinese ones in WenQuanYi Micro Hei, which
// Pango also falls back to by itself.
constexpr const char kFontFamilies[] = "DejaVu Sans,WenQuanYi Micro Hei,Sans";
constexpr double kTitleSize = 13;
constexpr double kTextSize = 8.5;
// The text in "%.*g" of a value: enough digits for a sample text of
// "%.3f" of any 24-bit value.
constexpr int kValueDigits = 9;

void SetColor(cairo_t* cr, Color c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

std::string ValueText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*g", kValueDigits, value);
  return text;
}

std::string CountText(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

class Text {
 public:
  explicit Text(cairo_t* cr) : m_cr(cr), m_layout(pango_cairo_create_layout(cr)) {
    // Every text runs from its left, as the picture reads: a label's
    // right-to-left letters (or an override it opens) do not turn it to
    // stand at the right of its place, over what follows it.
    pango_context_set_base_dir(pango_layout_get_context(m_layout), PANGO_DIRECTION_LTR);
    pango_layout_set_auto_dir(m_layout, FALSE);
    pango_layout_context_changed(m_layout);
  }
  ~Text() { g_object_unref(m_layout); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  // Draws `text` with its top left at (x, y), cut with an ellipsis at
  // `width` (0: not cut); returns its width.
  int Draw(const std::string& text, double x, double y, double size, Color color, bool bold = false,
           int width = 0, bool italic = false) {
    Lay(text, size, bold, width, italic);
    SetColor(m_cr, color);
    cairo_move_to(m_cr, x, y);
    pango_cairo_show_layout(m_cr, m_layout);
    return Width();
  }

  // Draws `text` from `x`, its middle at height `y`, cut at `width`.
  void DrawCentred(const std::string& text, double x, double y, double size, Color color, int width) {
    Lay(text, size, false, width, false);
    int w = 0;
    int h = 0;
    pango_layout_get_pixel_size(m_layout, &w, &h);
    SetColor(m_cr, color);
    cairo_move_to(m_cr, x, y - h / 2.0);
    pango_cairo_show_layout(m_cr, m_layout);
  }

  // The width `text` takes, drawn in `size`.
  int Measure(const std::string& text, double size) {
    Lay(text, size, false, 0, false);
    return Width();
  }

 private:
  void Lay(const std::string& text, double size, bool bold, int width, bool italic) {
    PangoFontDescription* font = pango_font_description_from_string(kFontFamilies);
    pango_font_description_set_size(font, static_cast<int>(size * PANGO_SCALE));
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(font, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(m_layout, font);
    pango_font_description_free(font);
    pango_layout_set_width(m_layout, width > 0 ? width * PANGO_SCALE : -1);
    pango_layout_set_ellipsize(m_layout, width > 0 ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    pango_layout_set_text(m_layout, text.data(), static_cast<int>(text.size()));
  }

  int Width() const {
    int w = 0;
    int h = 0;
    pango_layout_get_pixel_size(m_layout, &w, &h);
    return w;
  }

  cairo_t* m_cr;
  PangoLayout* m_layout;
};

// Where `v` stands from `min` (0) to `max` (1), for min < max. Values far
// apart (-1e308 and 1e308) are taken at half, so that their difference,
// which a double then cannot hold, stays finite.
double RangeFraction(double v, double min, double max) {
  const double span = max - min;
  const double fraction = std::isfinite(span) ? (v - min) / span : (v / 2 - min / 2) / (max / 2 - min / 2);
  return std::clamp(fraction, 0.0, 1.0);
}

std::string LineCountText(uint64_t count) { return CountText(count, "line", "lines"); }

// Where line `n` (from 1, up to `lines`) starts across the overview.
double LineX(double n, uint64_t lines) {
  return kTraceLeft + (n - 1) / static_cast<double>(lines) * kTraceWidth;
}

// The whole file, one column per pixel (or per line, when fewer), each a
// bar from its lines' least to their greatest value, over the span of the
// lines drawn below. Drawn once every line is read, with the heading.
void DrawOverview(cairo_t* cr, Text& text, const PictureContent& content) {
  const OverviewTrace& overview = content.overview;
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

  SetColor(cr, kStripBackground);
  cairo_rectangle(cr, kTraceLeft, top, kTraceWidth, kOverviewHeight);
  cairo_fill(cr);
  if (overview.lines == 0) return;
  if (drawn) {
    double left = LineX(static_cast<double>(first), overview.lines);
    double right = LineX(static_cast<double>(last) + 1, overview.lines);
    if (right - left < kDrawnSpanMinWidth) {
      left = std::max<double>(kTraceLeft, std::min(left, kTraceLeft + kTraceWidth - kDrawnSpanMinWidth));
      right = left + kDrawnSpanMinWidth;
    }
    SetColor(cr, kDrawnSpan);
    cairo_rectangle(cr, left, top, right - left, kOverviewHeight);
    cairo_fill(cr);
    SetColor(cr, kDrawnSpanEdge);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, std::round(left) + 0.5, top + 0.5, std::max(1.0, std::round(right - left) - 1),
                    kOverviewHeight - 1);
    cairo_stroke(cr);
  }
  // The first and the last line's numbers under it.
  const int numbersY = top + kOverviewHeight + 1;
  text.Draw("1", kTraceLeft, numbersY, kTickTextSize, kQuietInk);
  const std::string lastNumber = std::to_string(overview.lines);
  text.Draw(lastNumber, kTraceLeft + kTraceWidth - text.Measure(lastNumber, kTickTextSize), numbersY, kTickTextSize,
            kQuietInk);
  if (!overview.anyValue) return;
  const double bottom = top + kOverviewHeight - kTracePadding;
  const double high = top + kTracePadding;
  const bool flat = overview.max <= overview.min;
  auto yOf = [&](double v) {
    return flat ? top + kOverviewHeight / 2 : bottom - RangeFraction(v, overview.min, overview.max) * (bottom - high);
  };
  if (!flat) {
    text.DrawCentred(ValueText(overview.max), kValueLeft, high + kValueInset, kTickTextSize, kQuietInk, kValueWidth);
    text.DrawCentred(ValueText(overview.min), kValueLeft, bottom - kValueInset, kTickTextSize, kQuietInk,
                     kValueWidth);
  } else {
    text.DrawCentred(ValueText(overview.min), kValueLeft, top + kOverviewHeight / 2, kTickTextSize, kQuietInk,
                     kValueWidth);
  }
  const size_t columns = overview.lo.size();
  const double columnWidth = static_cast<double>(kTraceWidth) / static_cast<double>(columns);
  const double barWidth = std::max(columnWidth, kBarMinWidth);
  SetColor(cr, kOverviewLine);
  cairo_new_path(cr);
  for (size_t c = 0; c < columns; ++c) {
    if (overview.lo[c] > overview.hi[c]) continue;  // no value in these lines
    const double barTop = yOf(overview.hi[c]) - kBarMinWidth / 2;
    const double height = yOf(overview.lo[c]) - yOf(overview.hi[c]) + kBarMinWidth;
    cairo_rectangle(cr, kTraceLeft + static_cast<double>(c) * columnWidth, barTop, barWidth, height);
  }
  cairo_fill(cr);
}

void DrawHeading(cairo_t* cr, Text& text, const PictureContent& content) {
  // Drawn last, over the paper the strips were drawn on.
  text.Draw(content.title, kMargin, kMargin, kTitleSize, kInk, true, kPictureWidth - 2 * kMargin);
  const HeadingText heading = HeadingTextOf(content);
  const int y = kMargin + kHeadingHeight / 2;
  const int w = text.Draw(heading.counts, kMargin, y, kTextSize + 1, kQuietInk);
  if (!heading.skipped.empty()) text.Draw(heading.skipped, kMargin + w, y, kTextSize + 1, kWarningInk, true);
  DrawOverview(cr, text, content);
}

// The longest trace drawn: all strips share one scale across, so that a
// line cut short ends short.
size_t LongestTrace(const PictureContent& content) {
  size_t longest = 0;
  for (const PictureStrip& strip : content.strips) longest = std::max(longest, strip.trace.sampleCount);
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

void DrawGrid(cairo_t* cr, int top, size_t longest) {
  if (longest == 0) return;
  SetColor(cr, kGridLine);
  cairo_set_line_width(cr, 1);
  for (const uint64_t n : TickedSamples(longest)) {
    if (n == 1) continue;  // at the strip's left edge
    cairo_move_to(cr, TickX(n, longest), top);
    cairo_line_to(cr, TickX(n, longest), top + kStripHeight);
  }
  cairo_stroke(cr);
}

// What a strip is drawn from and to, upwards.
struct ValueScale {
  double min = 0;
  double max = 0;
};

// The one scale of every strip's values (--scale=common), else none.
bool CommonScale(const PictureContent& content, ValueScale& scale) {
  if (content.scale != PictureScale::kCommon) return false;
  bool any = false;
  for (const PictureStrip& strip : content.strips) {
    if (strip.holdsSentenceToken || strip.trace.sampleCount == 0) continue;
    scale.min = any ? std::min(scale.min, strip.trace.min) : strip.trace.min;
    scale.max = any ? std::max(scale.max, strip.trace.max) : strip.trace.max;
    any = true;
  }
  return any;
}

void DrawTrace(cairo_t* cr, Text& text, const PictureStrip& strip, int top, size_t longest, const ValueScale* common) {
  const SampleTrace& trace = strip.trace;
  const ValueScale scale = common != nullptr ? *common : ValueScale{trace.min, trace.max};
  const double bottom = top + kStripHeight - kTracePadding;
  const double high = top + kTracePadding;
  const double middle = top + kStripHeight / 2;
  if (strip.holdsSentenceToken) {
    // What it is, rather than a sample it is not.
    const int w = text.Draw("sentence token in place of samples: ", kTraceLeft + 8, middle - 8, kTextSize,
                            kQuietInk, false, 0, true);
    text.Draw(strip.sentenceToken.empty() ? "(empty)" : strip.sentenceToken, kTraceLeft + 8 + w, middle - 8,
              kTextSize, kInk, true, kTraceWidth - 16 - w);
    return;
  }
  if (trace.sampleCount == 0) {
    text.Draw("no samples", kTraceLeft + 8, middle - 8, kTextSize, kQuietInk, false, 0, true);
    return;
  }
  const bool flat = scale.max <= scale.min;
  // A flat trace runs through the middle of a pixel row, sharp.
  auto yOf = [&](double v) {
    return flat ? middle + 0.5 : bottom - RangeFraction(v, scale.min, scale.max) * (bottom - high);
  };
  // The range drawn, top and bottom, its values beside the strip's right
  // edge.
  SetColor(cr, kRangeLine);
  cairo_set_line_width(cr, 1);
  for (const double y : {high, bottom}) {
    cairo_move_to(cr, kTraceLeft, y + 0.5);
    cairo_line_to(cr, kTraceLeft + kTraceWidth, y + 0.5);
  }
  cairo_stroke(cr);
  if (!flat) {
    // Each just inside its edge of the strip, clear of the next strip's.
    text.DrawCentred(ValueText(scale.max), kValueLeft, high + kValueInset, kTickTextSize, kQuietInk, kValueWidth);
    text.DrawCentred(ValueText(scale.min), kValueLeft, bottom - kValueInset, kTickTextSize, kQuietInk, kValueWidth);
  } else {
    text.DrawCentred(ValueText(scale.min), kValueLeft, middle + 0.5, kTickTextSize, kQuietInk, kValueWidth);
  }
  const size_t columns = trace.lo.size();
  const double width = static_cast<double>(kTraceWidth) * static_cast<double>(trace.sampleCount) / static_cast<double>(longest);
  if (columns == 1) {
    SetColor(cr, kTraceLine);
    const double x = std::max(SampleMiddleX(0, longest), kTraceLeft + kSingleSampleRadius + 1);
    cairo_arc(cr, x, yOf(trace.lo[0]), kSingleSampleRadius, 0, 2 * G_PI);
    cairo_fill(cr);
    return;
  }
  const double columnWidth = width / static_cast<double>(columns);
  SetColor(cr, kTraceLine);
  if (trace.sampleCount <= columns) {
    // A sample a column: the line through them, each in the middle of its
    // span (a bar, below, spans those of its samples).
    cairo_new_path(cr);  // the texts leave a current point behind
    for (size_t c = 0; c < columns; ++c) cairo_line_to(cr, SampleMiddleX(static_cast<double>(c), longest), yOf(trace.lo[c]));
    cairo_set_line_width(cr, kTraceLineWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    return;
  }
  // More samples than columns: each column a bar from its least to its
  // greatest sample, reaching to where the column before it ends, so the
  // trace has no gaps (and a single sample's spike is a bar of its own).
  // Bars fill much faster than a stroked outline of the same shape.
  const double barWidth = std::max(columnWidth, kBarMinWidth);
  for (size_t c = 0; c < columns; ++c) {
    double lo = trace.lo[c];
    double hi = trace.hi[c];
    if (c > 0) {
      hi = std::max(hi, trace.lo[c - 1]);
      lo = std::min(lo, trace.hi[c - 1]);
    }
    const double top = yOf(hi) - kBarMinWidth / 2;
    const double height = yOf(lo) - yOf(hi) + kBarMinWidth;
    cairo_rectangle(cr, kTraceLeft + static_cast<double>(c) * columnWidth, top, barWidth, height);
  }
  cairo_fill(cr);
}

void DrawStrip(cairo_t* cr, Text& text, const PictureStrip& strip, int top, size_t longest, const ValueScale* common) {
  const int labelWidth = kLabelWidth;
  int x = kMargin;
  int y = top + kLabelTopPadding;
  const int w = text.Draw(strip.recordNumber, x, y, kTextSize, kInk, true, labelWidth / 3);
  text.Draw(strip.dateTime, x + w + 8, y, kTextSize, kInk, false, labelWidth - w - 8);
  text.Draw(strip.fields, x, y + kLabelRowHeight, kTextSize, kInk, false, labelWidth);
  // The values themselves stand beside the strip's edges.
  const SampleTrace& trace = strip.trace;
  std::string count;
  if (strip.holdsSentenceToken) {
    count = "no samples: a sentence token";
  } else if (trace.sampleCount > 0) {
    count = CountText(trace.sampleCount, "sample", "samples");
    if (trace.sampleCount > 1 && trace.min == trace.max) count += ", flat";
  }
  text.Draw(count, x, y + 2 * kLabelRowHeight, kTextSize, kQuietInk, false, labelWidth);

  SetColor(cr, kStripBackground);
  cairo_rectangle(cr, kTraceLeft, top, kTraceWidth, kStripHeight);
  cairo_fill(cr);
  if (trace.sampleCount > 0) DrawGrid(cr, top, longest);
  DrawTrace(cr, text, strip, top, longest, common);
}

// Under the strips: the sample numbers, on the scale all strips share, and
// how to read a strip upwards.
void DrawFooter(cairo_t* cr, Text& text, const PictureContent& content, size_t longest) {
  const int y = StripTop(content.strips.size()) - kStripGap + 1;
  SetColor(cr, kQuietInk);
  cairo_set_line_width(cr, 1);
  for (const uint64_t n : TickedSamples(longest)) {
    const double x = TickX(n, longest);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x, y + kTickLength);
    cairo_stroke(cr);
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

void DrawBody(cairo_t* cr, const PictureContent& content) {
  SetColor(cr, kPaper);
  cairo_paint(cr);
  Text text(cr);
  const size_t longest = LongestTrace(content);
  ValueScale common;
  const ValueScale* scale = CommonScale(content, common) ? &common : nullptr;
  for (size_t i = 0; i < content.strips.size(); ++i) {
    DrawStrip(cr, text, content.strips[i], StripTop(i), longest, scale);
  }
  if (longest > 0) DrawFooter(cr, text, content, longest);
}

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
}

bool Failed(cairo_status_t status, std::string& failure) {
  if (status == CAIRO_STATUS_SUCCESS) return false;
  failure = cairo_status_to_string(status);
  return true;
}

}  // namespace

HeadingText HeadingTextOf(const PictureContent& content) {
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

PictureDrawing::PictureDrawing(PictureFormat format, size_t strips) : m_format(format) {
  const int height = PictureHeight(strips);
  m_surface = format == PictureFormat::kSvg
                  ? cairo_svg_surface_create_for_stream(AppendBytes, &m_svg, kPictureWidth, height)
                  : cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPictureWidth, height);
  m_cr = cairo_create(m_surface);
}

PictureDrawing::~PictureDrawing() {
  cairo_destroy(m_cr);
  cairo_surface_destroy(m_surface);
}

void PictureDrawing::DrawStrips(const PictureContent& content) { DrawBody(m_cr, content); }

bool PictureDrawing::Finish(const PictureContent& content, std::string& bytes, std::string& failure) {
  bytes.clear();
  {
    Text text(m_cr);
    DrawHeading(m_cr, text, content);
  }
  if (Failed(cairo_status(m_cr), failure)) return false;
  if (m_format == PictureFormat::kPng) {
    cairo_surface_flush(m_surface);
    return EncodePng(cairo_image_surface_get_data(m_surface), cairo_image_surface_get_width(m_surface),
                     cairo_image_surface_get_height(m_surface), cairo_image_surface_get_stride(m_surface), bytes,
                     failure);
  }
  cairo_surface_finish(m_surface);
  if (Failed(cairo_surface_status(m_surface), failure)) return false;
  bytes.swap(m_svg);
  return true;
}

RasterPicture PictureDrawing::Raster(const PictureContent& content) {
  RasterPicture raster;
  {
    Text text(m_cr);
    DrawHeading(m_cr, text, content);
  }
  std::string failure;
  if (m_format != PictureFormat::kPng || Failed(cairo_status(m_cr), failure)) return raster;
  cairo_surface_flush(m_surface);
  raster.width = cairo_image_surface_get_width(m_surface);
  raster.height = cairo_image_surface_get_height(m_surface);
  const int stride = cairo_image_surface_get_stride(m_surface);
  const unsigned char* data = cairo_image_surface_get_data(m_surface);
  raster.pixels.resize(static_cast<size_t>(raster.width) * static_cast<size_t>(raster.height));
  for (int y = 0; y < raster.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < raster.width; ++x) {
      raster.pixels[static_cast<size_t>(y) * static_cast<size_t>(raster.width) + static_cast<size_t>(x)] =
          row[x] & 0xFFFFFF;
    }
  }
  return raster;
}

bool RenderPicture(const PictureContent& content, PictureFormat format, std::string& bytes, std::string& failure) {
  PictureDrawing drawing(format, content.strips.size());
  drawing.DrawStrips(content);
  return drawing.Finish(content, bytes, failure);
}

RasterPicture RenderRaster(const PictureContent& content) {
  PictureDrawing drawing(PictureFormat::kPng, content.strips.size());
  drawing.DrawStrips(content);
  return drawing.Raster(content);
}
