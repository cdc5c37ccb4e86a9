// Drawing a picture of an ORG file (plot/picture_content.h), laid out as
// plot/picture_layout.h says: the same drawing gives a PNG or an SVG file.
#ifndef TESSIVAL_PLOT_PICTURE_RENDER_H_
#define TESSIVAL_PLOT_PICTURE_RENDER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "plot/picture_content.h"

enum class PictureFormat { kPng, kSvg };

// The picture file's bytes into `bytes`. False, with `failure` saying why,
// when the drawing library could not make it (out of memory).
bool RenderPicture(const PictureContent& content, PictureFormat format, std::string& bytes, std::string& failure);

// The picture as pixels, 0xRRGGBB each (opaque), row after row.
struct RasterPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};
RasterPicture RenderRaster(const PictureContent& content);

#endif  // TESSIVAL_PLOT_PICTURE_RENDER_H_
