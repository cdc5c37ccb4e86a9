// PNG files of drawn pictures, made with libpng at its fastest compression:
// a picture is mostly flat colour, which compresses well either way, and
// encoding at the default level took longer than reading a 100 MB ORG file.
#ifndef TESSIVAL_PLOT_PNG_ENCODER_H_
#define TESSIVAL_PLOT_PNG_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <string>

// Appends the PNG file of a `width` x `height` picture to `out`; its rows
// lie `stride` bytes apart at `pixels`, each pixel a native 32-bit word
// 0x??RRGGBB (cairo's RGB24). False, with the reason, when libpng fails.
bool EncodePng(const uint8_t* pixels, int width, int height, ptrdiff_t stride, std::string& out,
               std::string& failure);

#endif  // TESSIVAL_PLOT_PNG_ENCODER_H_
