// What a picture is drawn on. The picture's layout, its cut-down traces and
// its texts are the same everywhere (plot/picture_render.h); only these few
// calls differ between the renderers: cairo with Pango on Linux, GDI+ on
// Windows, and the SVG writer of our own (plot/svg_canvas.h), which asks a
// renderer of pixels for the widths of its texts.
//
// Coordinates are pixels from the top left (points in SVG), colours
// 0xRRGGBB, opaque.
#ifndef TESSIVAL_PLOT_CANVAS_H_
#define TESSIVAL_PLOT_CANVAS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct CanvasPoint {
  double x = 0;
  double y = 0;
};

struct CanvasRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

struct TextStyle {
  double size = 0;  // in pixels per em
  bool bold = false;
  bool italic = false;
};

// The box a text takes, in whole pixels.
struct TextExtent {
  int width = 0;
  int height = 0;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual void Clear(uint32_t rgb) = 0;
  virtual void FillRectangles(const CanvasRect* rects, size_t count, uint32_t rgb) = 0;
  // Straight lines, each its own: `count` pairs of ends.
  virtual void Lines(const CanvasPoint* ends, size_t count, double width, uint32_t rgb) = 0;
  // One line through `count` points, its joins round.
  virtual void Polyline(const CanvasPoint* points, size_t count, double width, uint32_t rgb) = 0;
  virtual void FillCircle(CanvasPoint centre, double radius, uint32_t rgb) = 0;
  // Draws the UTF-8 text `text` with its top left at (x, y), cut with an
  // ellipsis to `maxWidth` (0: not cut), and returns the box it took. Texts
  // run left to right as the picture reads, whatever their letters.
  virtual TextExtent DrawText(std::string_view text, double x, double y, const TextStyle& style, uint32_t rgb,
                              int maxWidth) = 0;
  virtual TextExtent MeasureText(std::string_view text, const TextStyle& style) = 0;
  // Whether anything drawn so far failed (memory ran short), and why.
  virtual bool Failed(std::string& failure) const = 0;
};

// The picture as pixels, 0xRRGGBB each (opaque), row after row.
struct RasterPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// A canvas of pixels, drawn by the system's own renderer.
class PixelCanvas : public Canvas {
 public:
  // The PNG file of what is drawn, appended to `bytes`. False, with the
  // reason, when it cannot be made.
  virtual bool EncodePng(std::string& bytes, std::string& failure) = 0;
  // What is drawn, as pixels (empty after a failure).
  virtual RasterPicture Pixels() = 0;
};

// A white canvas of `width` x `height` pixels from this system's renderer,
// loaded the first time one is asked for; null, with `failure` saying why,
// when the renderer cannot be loaded or the canvas made.
std::unique_ptr<PixelCanvas> NewPixelCanvas(int width, int height, std::string& failure);

// The PNG file of `pixels`, appended to `bytes`, made by this system's
// renderer as a canvas's is. False, with the reason, when it cannot be.
bool EncodePngOf(const RasterPicture& pixels, std::string& bytes, std::string& failure);

// The name of the renderer NewPixelCanvas draws with ("cairo", "GDI+").
const char* PixelRendererName();

#endif  // TESSIVAL_PLOT_CANVAS_H_
