/*
 * Encodes 32-bit pixels as an 8-bit RGB PNG, appended to a string. EncodePng owns the libpng
 * structs and the row buffer, while WriteRows feeds libpng, which calls back into Write. Errors
 * jump from Error back to WriteRows, with the reason kept in the shared Sink.
 */
#include "plot/png_encoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

namespace {

// zlib's fastest level; see the header.
constexpr int kCompressionLevel = 1;
constexpr int kBytesPerPixel = 3;

struct Sink {
  std::string* out;
  bool outOfMemory;
  char message[128];
};

void Write(png_structp png, png_bytep data, png_size_t length) {
  Sink* sink = static_cast<Sink*>(png_get_io_ptr(png));
  try {
    sink->out->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    sink->outOfMemory = true;
    // An exception must not pass through libpng's C frames, so it becomes a libpng error, which
    // does not return here.
    png_error(png, "out of memory");
  }
}

void Flush(png_structp) {}

void Error(png_structp png, png_const_charp message) {
  Sink* sink = static_cast<Sink*>(png_get_error_ptr(png));
  // Copies at most 127 characters; the last byte stays zero from the Sink's initialisation, so a
  // longer message is still terminated.
  std::strncpy(sink->message, message, sizeof sink->message - 1);
  png_longjmp(png, 1);
}

void Warning(png_structp, png_const_charp) {}

// The part that libpng may leave by longjmp: nothing here needs a
// destructor.
bool WriteRows(png_structp png, png_infop info, const uint8_t* pixels, int width, int height, ptrdiff_t stride,
               png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, kCompressionLevel);
  // One filter for every row rather than the best of five tried on each:
  // rows of flat colour and thin lines leave next to nothing to the left
  // neighbour's difference.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // The stride is in bytes and may exceed four times the width, so each row is found from it.
    const auto* words = reinterpret_cast<const uint32_t*>(pixels + y * stride);
    for (int x = 0; x < width; ++x) {
      // 0x1F4E9C gives the bytes 1F, 4E, 9C; the casts drop higher bits, and shifting whole words
      // makes this independent of byte order.
      row[kBytesPerPixel * x] = static_cast<png_byte>(words[x] >> 16);
      row[kBytesPerPixel * x + 1] = static_cast<png_byte>(words[x] >> 8);
      row[kBytesPerPixel * x + 2] = static_cast<png_byte>(words[x]);
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool EncodePng(const uint8_t* pixels, int width, int height, ptrdiff_t stride, std::string& out,
               std::string& failure) {
  Sink sink{&out, false, {}};
  // Allocated before any libpng struct, so if this throws there is nothing to destroy.
  std::vector<png_byte> row(static_cast<size_t>(width) * kBytesPerPixel);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, Error, Warning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    failure = "out of memory";
    return false;
  }
  png_set_write_fn(png, &sink, Write, Flush);
  const bool written = WriteRows(png, info, pixels, width, height, stride, row.data());
  // Reached after an error jump too, since that ends in WriteRows returning false. `out` then
  // keeps whatever was appended before the error.
  png_destroy_write_struct(&png, &info);
  if (!written) failure = sink.outOfMemory ? "out of memory" : sink.message;
  return written;
}
