// An SVG picture written by us: its texts are <text> elements, found,
// selected and copied as text in any viewer, and its shapes the same lines,
// polylines and bars the pixels are drawn with. How wide a text is, for the
// layout and to cut it with an ellipsis, is asked of a canvas of pixels, so
// that the picture is laid out as the platform's renderer lays it out.
#ifndef TESSIVAL_PLOT_SVG_CANVAS_H_
#define TESSIVAL_PLOT_SVG_CANVAS_H_

#include <string>
#include <string_view>

#include "plot/canvas.h"

class SvgCanvas final : public Canvas {
 public:
  // A picture of `width` x `height`, its texts measured on `measurer`,
  // which must outlive it.
  SvgCanvas(int width, int height, Canvas& measurer);

  void Clear(uint32_t rgb) override;
  void FillRectangles(const CanvasRect* rects, size_t count, uint32_t rgb) override;
  void Lines(const CanvasPoint* ends, size_t count, double width, uint32_t rgb) override;
  void Polyline(const CanvasPoint* points, size_t count, double width, uint32_t rgb) override;
  void FillCircle(CanvasPoint centre, double radius, uint32_t rgb) override;
  TextExtent DrawText(std::string_view text, double x, double y, const TextStyle& style, uint32_t rgb,
                      int maxWidth) override;
  TextExtent MeasureText(std::string_view text, const TextStyle& style) override;
  bool Failed(std::string& failure) const override { return m_measurer.Failed(failure); }

  // The document, ended, into `bytes`; the canvas is then spent.
  bool Finish(std::string& bytes, std::string& failure);

 private:
  void Number(double value);
  void Color(uint32_t rgb);

  Canvas& m_measurer;
  std::string m_body;  // the elements after the opening tag
  int m_width;
  int m_height;
};

// `text` as XML character data: '&', '<', '>' and '"' escaped, and what no
// XML document may hold (bytes that are not UTF-8, control characters,
// U+FFFE and U+FFFF) shown as U+FFFD.
std::string XmlText(std::string_view text);

#endif  // TESSIVAL_PLOT_SVG_CANVAS_H_
