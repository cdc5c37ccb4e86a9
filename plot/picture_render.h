// Drawing a picture of an ORG file (plot/picture_content.h), laid out as
// plot/picture_layout.h says, on a canvas (plot/canvas.h): the same drawing
// gives a PNG file, an SVG file, or pixels for a window.
#ifndef TESSIVAL_PLOT_PICTURE_RENDER_H_
#define TESSIVAL_PLOT_PICTURE_RENDER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plot/canvas.h"
#include "plot/picture_content.h"
#include "plot/plot_settings.h"

class SvgCanvas;

// What the heading says under the file's name: the lines drawn and left
// out, then (drawn as a warning) the malformed lines skipped, if any.
struct HeadingText {
  std::string counts;   // "30 lines drawn, 12 more left out (at most 30 are drawn: --lines)"
  std::string skipped;  // "; 2 malformed lines skipped", or empty
};
HeadingText HeadingTextOf(const PictureContent& content);

// The picture on any canvas of its size (kPictureWidth x PictureHeight of
// its strips), in two steps: the paper, the strips and the scale under them;
// then the heading.
void DrawPictureBody(Canvas& canvas, const PictureContent& content);
void DrawPictureHeading(Canvas& canvas, const PictureContent& content);

// A picture drawn in two steps, so that its strips can be drawn while the
// lines after them are still being counted: first the strips and the scale
// under them, then the heading, which tells the counts. Each step may run on
// another thread than the one before, but not while another thread draws:
// the renderers keep fonts for the thread that loaded them (Pango's font
// map is the calling thread's), so the steps of one picture are best run on
// one thread.
class PictureDrawing {
 public:
  PictureDrawing(PictureFormat format, size_t strips);
  ~PictureDrawing();
  PictureDrawing(const PictureDrawing&) = delete;
  PictureDrawing& operator=(const PictureDrawing&) = delete;

  // Draws `content`'s strips.
  void DrawStrips(const PictureContent& content);
  // Draws the heading of `content` and puts the picture file's bytes into
  // `bytes`. False, with `failure` saying why, when the renderer could not
  // be loaded or could not make it (out of memory).
  bool Finish(const PictureContent& content, std::string& bytes, std::string& failure);
  // After DrawStrips, for a picture of pixels (kPng): the heading drawn,
  // the pixels.
  RasterPicture Raster(const PictureContent& content);
  // Why Raster gave no pixels.
  const std::string& Failure() const { return m_failure; }

 private:
  Canvas* Drawn();  // null when no canvas could be made

  PictureFormat m_format;
  // The pixels drawn (kPng), or the one that measures the texts (kSvg).
  std::unique_ptr<PixelCanvas> m_pixels;
  std::unique_ptr<SvgCanvas> m_svg;
  std::string m_failure;  // why there is no canvas
};

// Both steps at once.
bool RenderPicture(const PictureContent& content, PictureFormat format, std::string& bytes, std::string& failure);

// Both steps at once, as pixels.
RasterPicture RenderRaster(const PictureContent& content);

#endif  // TESSIVAL_PLOT_PICTURE_RENDER_H_
