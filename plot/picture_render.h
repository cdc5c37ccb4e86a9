// Drawing a picture of an ORG file (plot/picture_content.h), laid out as
// plot/picture_layout.h says: the same drawing gives a PNG or an SVG file.
#ifndef TESSIVAL_PLOT_PICTURE_RENDER_H_
#define TESSIVAL_PLOT_PICTURE_RENDER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "plot/picture_content.h"
#include "plot/plot_settings.h"

// cairo's own names for what a drawing holds.
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

// The picture as pixels, 0xRRGGBB each (opaque), row after row.
struct RasterPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// What the heading says under the file's name: the lines drawn and left
// out, then (drawn as a warning) the malformed lines skipped, if any.
struct HeadingText {
  std::string counts;   // "30 lines drawn, 12 more left out (at most 30 are drawn: --lines)"
  std::string skipped;  // "; 2 malformed lines skipped", or empty
};
HeadingText HeadingTextOf(const PictureContent& content);

// A picture drawn in two steps, so that its strips can be drawn while the
// lines after them are still being counted: first the strips and the scale
// under them, then the heading, which tells the counts. Each step may run on
// another thread than the one before, but not while another thread draws:
// the texts are laid out by the calling thread's own Pango font map, so the
// steps of one picture are best run on one thread.
class PictureDrawing {
 public:
  PictureDrawing(PictureFormat format, size_t strips);
  ~PictureDrawing();
  PictureDrawing(const PictureDrawing&) = delete;
  PictureDrawing& operator=(const PictureDrawing&) = delete;

  // Draws `content`'s strips.
  void DrawStrips(const PictureContent& content);
  // Draws the heading of `content` and puts the picture file's bytes into
  // `bytes`. False, with `failure` saying why, when the drawing library
  // could not make it (out of memory).
  bool Finish(const PictureContent& content, std::string& bytes, std::string& failure);
  // After DrawStrips, for a picture of pixels (kPng): the heading drawn,
  // the pixels.
  RasterPicture Raster(const PictureContent& content);

 private:
  PictureFormat m_format;
  cairo_surface_t* m_surface;
  cairo_t* m_cr;
  std::string m_svg;  // what the SVG surface has written
};

// Both steps at once.
bool RenderPicture(const PictureContent& content, PictureFormat format, std::string& bytes, std::string& failure);

// Both steps at once, as pixels.
RasterPicture RenderRaster(const PictureContent& content);

#endif  // TESSIVAL_PLOT_PICTURE_RENDER_H_
