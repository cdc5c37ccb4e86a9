#include "plot/svg_canvas.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "core/utf8_text.h"
#include "plot/label_text.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";     // U+2026
// The renderers size text in points at 96 pixels an inch; SVG in pixels.
constexpr double kPixelsPerPoint = 96.0 / 72.0;
// The share of a text's box above its baseline, where SVG places a text:
// DejaVu Sans and WenQuanYi Micro Hei both rise about four fifths of their
// line.
constexpr double kAscentShare = 0.8;
// Coordinates to a hundredth of a pixel: finer than any screen or printer.
constexpr int kDecimals = 2;
// Viewers fall back in this order; the first two are those the pixels are
// drawn with on Linux, the third on a Chinese Windows.
constexpr std::string_view kFontFamilies = "'DejaVu Sans','WenQuanYi Micro Hei','Microsoft YaHei',sans-serif";

// The bytes of the first `characters` characters of valid UTF-8 `utf8`.
size_t PrefixBytes(std::string_view utf8, size_t characters) {
  size_t i = 0;
  for (; i < utf8.size() && characters > 0; --characters) {
    const size_t length = Utf8CharacterLength(utf8, i);
    i += length == 0 ? 1 : length;
  }
  return std::min(i, utf8.size());
}

size_t CharacterCount(std::string_view utf8) {
  size_t count = 0;
  for (const char c : utf8) count += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

std::string XmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    const size_t length = Utf8CharacterLength(text, i);
    if (length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    const std::string_view character = text.substr(i, length);
    i += length;
    if (length == 1) {
      switch (lead) {
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '"': out += "&quot;"; continue;
        default: break;
      }
      if ((lead < 0x20 && lead != '\t') || lead == 0x7F) {
        out += kReplacement;
        continue;
      }
    }
    if (character == "\xEF\xBF\xBE" || character == "\xEF\xBF\xBF") {
      out += kReplacement;
      continue;
    }
    out += character;
  }
  return out;
}

SvgCanvas::SvgCanvas(int width, int height, Canvas& measurer)
    : m_measurer(measurer), m_width(width), m_height(height) {}

void SvgCanvas::Number(double value) {
  if (!std::isfinite(value)) value = 0;
  char text[48];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, kDecimals);
  std::string_view written(text, static_cast<size_t>(result.ptr - text));
  // "12.50" as "12.5", "3.00" as "3": smaller files, the same picture.
  while (written.back() == '0') written.remove_suffix(1);
  if (written.back() == '.') written.remove_suffix(1);
  if (written == "-0") written = "0";
  m_body += written;
}

void SvgCanvas::Color(uint32_t rgb) {
  constexpr char kHex[] = "0123456789abcdef";
  m_body += '#';
  for (int shift = 20; shift >= 0; shift -= 4) m_body += kHex[(rgb >> shift) & 0xF];
}

void SvgCanvas::Clear(uint32_t rgb) {
  m_body.clear();
  m_body += "<rect width=\"100%\" height=\"100%\" fill=\"";
  Color(rgb);
  m_body += "\"/>\n";
}

void SvgCanvas::FillRectangles(const CanvasRect* rects, size_t count, uint32_t rgb) {
  if (count == 0) return;
  m_body += "<path fill=\"";
  Color(rgb);
  m_body += "\" d=\"";
  for (size_t i = 0; i < count; ++i) {
    m_body += 'M';
    Number(rects[i].x);
    m_body += ' ';
    Number(rects[i].y);
    m_body += 'h';
    Number(rects[i].width);
    m_body += 'v';
    Number(rects[i].height);
    m_body += 'h';
    Number(-rects[i].width);
    m_body += 'z';
  }
  m_body += "\"/>\n";
}

void SvgCanvas::Lines(const CanvasPoint* ends, size_t count, double width, uint32_t rgb) {
  if (count == 0) return;
  m_body += "<path fill=\"none\" stroke=\"";
  Color(rgb);
  m_body += "\" stroke-width=\"";
  Number(width);
  m_body += "\" d=\"";
  for (size_t i = 0; i < 2 * count; ++i) {
    m_body += i % 2 == 0 ? 'M' : 'L';
    Number(ends[i].x);
    m_body += ' ';
    Number(ends[i].y);
  }
  m_body += "\"/>\n";
}

void SvgCanvas::Polyline(const CanvasPoint* points, size_t count, double width, uint32_t rgb) {
  if (count == 0) return;
  m_body += "<polyline fill=\"none\" stroke-linejoin=\"round\" stroke=\"";
  Color(rgb);
  m_body += "\" stroke-width=\"";
  Number(width);
  m_body += "\" points=\"";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) m_body += ' ';
    Number(points[i].x);
    m_body += ',';
    Number(points[i].y);
  }
  m_body += "\"/>\n";
}

void SvgCanvas::FillCircle(CanvasPoint centre, double radius, uint32_t rgb) {
  m_body += "<circle cx=\"";
  Number(centre.x);
  m_body += "\" cy=\"";
  Number(centre.y);
  m_body += "\" r=\"";
  Number(radius);
  m_body += "\" fill=\"";
  Color(rgb);
  m_body += "\"/>\n";
}

TextExtent SvgCanvas::MeasureText(std::string_view text, const TextStyle& style) {
  return m_measurer.MeasureText(text, style);
}

TextExtent SvgCanvas::DrawText(std::string_view text, double x, double y, const TextStyle& style, uint32_t rgb,
                               int maxWidth) {
  std::string shown(text);
  TextExtent extent = m_measurer.MeasureText(shown, style);
  if (maxWidth > 0 && extent.width > maxWidth) {
    // The most characters that fit before an ellipsis, as the renderer
    // measures them: found by halving, since a longer start is never
    // narrower.
    size_t fit = 0;
    size_t tooMany = CharacterCount(text);
    while (tooMany - fit > 1) {
      const size_t middle = fit + (tooMany - fit) / 2;
      const std::string tried = std::string(text.substr(0, PrefixBytes(text, middle))) + std::string(kEllipsis);
      if (m_measurer.MeasureText(tried, style).width <= maxWidth) {
        fit = middle;
      } else {
        tooMany = middle;
      }
    }
    shown = std::string(text.substr(0, PrefixBytes(text, fit))) + std::string(kEllipsis);
    extent = m_measurer.MeasureText(shown, style);
  }
  if (shown.empty()) return extent;
  m_body += "<text xml:space=\"preserve\" x=\"";
  Number(x);
  m_body += "\" y=\"";
  Number(y + kAscentShare * extent.height);
  m_body += "\" font-size=\"";
  Number(style.size * kPixelsPerPoint);
  m_body += '"';
  if (style.bold) m_body += " font-weight=\"bold\"";
  if (style.italic) m_body += " font-style=\"italic\"";
  m_body += " fill=\"";
  Color(rgb);
  m_body += "\">";
  m_body += XmlText(shown);
  m_body += "</text>\n";
  return extent;
}

bool SvgCanvas::Finish(std::string& bytes, std::string& failure) {
  if (Failed(failure)) return false;
  bytes.clear();
  bytes += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  bytes += std::to_string(m_width);
  bytes += "\" height=\"";
  bytes += std::to_string(m_height);
  bytes += "\" viewBox=\"0 0 ";
  bytes += std::to_string(m_width) + " " + std::to_string(m_height);
  bytes += "\" font-family=\"";
  bytes += kFontFamilies;
  // Shapes are filled unless a stroke is given them.
  bytes += "\" stroke=\"none\" direction=\"ltr\">\n";
  bytes += m_body;
  bytes += "</svg>\n";
  m_body.clear();
  m_body.shrink_to_fit();
  return true;
}
