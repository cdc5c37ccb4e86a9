// The canvas of pixels on Linux: cairo draws, Pango lays out the texts (its
// font fallback covers Chinese labels), libpng encodes (plot/png_encoder.h).
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <new>

#include "plot/canvas.h"
#include "plot/png_encoder.h"

namespace {

// Latin texts in DejaVu Sans; Chinese ones in WenQuanYi Micro Hei, which
// Pango also falls back to by itself.
constexpr const char kFontFamilies[] = "DejaVu Sans,WenQuanYi Micro Hei,Sans";

// Splits 0xRRGGBB into cairo's fractions from 0 to 1: 0xFF8000 gives 1.0, about 0.502 and 0. Bits
// above the low 24 are masked away.
void SetColor(cairo_t* cr, uint32_t rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

// Draws through one cairo context and one Pango layout, both reused by each call. A call therefore
// sets the colour, path and text it needs rather than relying on what an earlier one left. Errors
// stay in the context, so the drawing methods return nothing and Failed tells of them afterwards.
class CairoCanvas final : public PixelCanvas {
 public:
  // Takes over the caller's reference to the surface, which the destructor gives up.
  CairoCanvas(cairo_surface_t* surface)
      : m_surface(surface), m_cr(cairo_create(surface)), m_layout(pango_cairo_create_layout(m_cr)) {
    // Every text runs from its left, as the picture reads: a label's
    // right-to-left letters (or an override it opens) do not turn it to
    // stand at the right of its place, over what follows it.
    pango_context_set_base_dir(pango_layout_get_context(m_layout), PANGO_DIRECTION_LTR);
    // With automatic direction on, Pango would take the base direction from the text's own letters
    // and pass over the one set on the context.
    pango_layout_set_auto_dir(m_layout, FALSE);
    // The context was changed behind the layout's back, so the layout must be told to drop what it
    // worked out before.
    pango_layout_context_changed(m_layout);
  }
  ~CairoCanvas() override {
    // Released in the reverse of the order they were made in: the layout came from the context,
    // and the context draws on the surface.
    g_object_unref(m_layout);
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
  }
  // A copy would release the same three references a second time.
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  void Clear(uint32_t rgb) override {
    SetColor(m_cr, rgb);
    cairo_paint(m_cr);
  }

  void FillRectangles(const CanvasRect* rects, size_t count, uint32_t rgb) override {
    if (count == 0) return;
    SetColor(m_cr, rgb);
    cairo_new_path(m_cr);
    // One fill for all: much faster than a stroked outline of their shape.
    for (size_t i = 0; i < count; ++i) cairo_rectangle(m_cr, rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    // Filling also empties the path. Where rectangles overlap, the shared part is filled once, as
    // one shape.
    cairo_fill(m_cr);
  }

  void Lines(const CanvasPoint* ends, size_t count, double width, uint32_t rgb) override {
    if (count == 0) return;
    SetColor(m_cr, rgb);
    cairo_set_line_width(m_cr, width);
    cairo_new_path(m_cr);
    // Reads 2 * count points: three lines use ends[0] to ends[5]. The move before each line starts
    // a new piece of path, so neighbouring lines are not joined.
    for (size_t i = 0; i < count; ++i) {
      cairo_move_to(m_cr, ends[2 * i].x, ends[2 * i].y);
      cairo_line_to(m_cr, ends[2 * i + 1].x, ends[2 * i + 1].y);
    }
    cairo_stroke(m_cr);
  }

  void Polyline(const CanvasPoint* points, size_t count, double width, uint32_t rgb) override {
    if (count == 0) return;
    SetColor(m_cr, rgb);
    cairo_new_path(m_cr);  // the texts leave a current point behind
    // With no current point, the first cairo_line_to only moves there, so the loop needs no
    // special first step. A single point leaves nothing to stroke.
    for (size_t i = 0; i < count; ++i) cairo_line_to(m_cr, points[i].x, points[i].y);
    cairo_set_line_width(m_cr, width);
    cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(m_cr);
  }

  void FillCircle(CanvasPoint centre, double radius, uint32_t rgb) override {
    SetColor(m_cr, rgb);
    // An arc is joined by a straight line to any current point, so one left behind by a text would
    // add a wedge to the circle.
    cairo_new_path(m_cr);
    cairo_arc(m_cr, centre.x, centre.y, radius, 0, 2 * M_PI);
    cairo_fill(m_cr);
  }

  TextExtent DrawText(std::string_view text, double x, double y, const TextStyle& style, uint32_t rgb,
                      int maxWidth) override {
    // The layout must be filled before it is shown, and Extent then reads the same layout. The box
    // returned is therefore that of the text as cut to maxWidth.
    Lay(text, style, maxWidth);
    SetColor(m_cr, rgb);
    cairo_move_to(m_cr, x, y);
    pango_cairo_show_layout(m_cr, m_layout);
    return Extent();
  }

  TextExtent MeasureText(std::string_view text, const TextStyle& style) override {
    Lay(text, style, 0);
    return Extent();
  }

  // A cairo context keeps its error and ignores later drawing, so one look at the end covers the
  // calls before it.
  bool Failed(std::string& failure) const override {
    const cairo_status_t status = cairo_status(m_cr);
    if (status == CAIRO_STATUS_SUCCESS) return false;
    failure = cairo_status_to_string(status);
    return true;
  }

  bool EncodePng(std::string& bytes, std::string& failure) override {
    if (Failed(failure)) return false;
    // Cairo may hold back drawing, so it is flushed before the pixels are read directly. The
    // leading :: below picks the encoder function from plot/png_encoder.h, not this method.
    cairo_surface_flush(m_surface);
    return ::EncodePng(cairo_image_surface_get_data(m_surface), cairo_image_surface_get_width(m_surface),
                       cairo_image_surface_get_height(m_surface), cairo_image_surface_get_stride(m_surface), bytes,
                       failure);
  }

  RasterPicture Pixels() override {
    RasterPicture raster;
    std::string failure;
    if (Failed(failure)) return raster;
    cairo_surface_flush(m_surface);
    raster.width = cairo_image_surface_get_width(m_surface);
    raster.height = cairo_image_surface_get_height(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    raster.pixels.resize(static_cast<size_t>(raster.width) * static_cast<size_t>(raster.height));
    for (int y = 0; y < raster.height; ++y) {
      // The stride counts bytes and may exceed width * 4, so the row is found in bytes and only
      // then read as words.
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
      for (int x = 0; x < raster.width; ++x) {
        raster.pixels[static_cast<size_t>(y) * static_cast<size_t>(raster.width) + static_cast<size_t>(x)] =
            row[x] & 0xFFFFFF;
      }
    }
    return raster;
  }

 private:
  // Sets font, width, cutting and text anew, so nothing of the previous text's style carries over.
  // Sizes are in Pango units, PANGO_SCALE (1024) to one: a size of 12 becomes 12288.
  void Lay(std::string_view text, const TextStyle& style, int maxWidth) {
    PangoFontDescription* font = pango_font_description_from_string(kFontFamilies);
    pango_font_description_set_size(font, static_cast<int>(style.size * PANGO_SCALE));
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(font, style.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(m_layout, font);
    // The layout keeps its own copy of the description, so this one can be freed at once.
    pango_font_description_free(font);
    // A width of -1 means no limit. A maxWidth of 120 becomes 122880 units, and an ellipsis is
    // asked for only together with such a limit.
    pango_layout_set_width(m_layout, maxWidth > 0 ? maxWidth * PANGO_SCALE : -1);
    pango_layout_set_ellipsize(m_layout, maxWidth > 0 ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    pango_layout_set_text(m_layout, text.data(), static_cast<int>(text.size()));
  }

  TextExtent Extent() const {
    TextExtent extent;
    pango_layout_get_pixel_size(m_layout, &extent.width, &extent.height);
    return extent;
  }

  // Declared in the order they are made: members are initialised in this order, and the layout is
  // made from m_cr.
  cairo_surface_t* m_surface;
  cairo_t* m_cr;
  PangoLayout* m_layout;
};

}  // namespace

std::unique_ptr<PixelCanvas> NewPixelCanvas(int width, int height, std::string& failure) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  // Cairo reports failure through the surface's status, not a null pointer. Even a failed surface
  // is handed back with cairo_surface_destroy.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    failure = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    return nullptr;
  }
  auto canvas = std::unique_ptr<PixelCanvas>(new (std::nothrow) CairoCanvas(surface));
  if (canvas == nullptr) {
    // No canvas was constructed to own the surface, so it is released here.
    cairo_surface_destroy(surface);
    failure = "out of memory";
    return nullptr;
  }
  // A new RGB24 surface is all zeros, which is black.
  canvas->Clear(0xFFFFFF);
  return canvas;
}

bool EncodePngOf(const RasterPicture& pixels, std::string& bytes, std::string& failure) {
  // The pixels' words are cairo's RGB24, rows without padding.
  return ::EncodePng(reinterpret_cast<const uint8_t*>(pixels.pixels.data()), pixels.width, pixels.height,
                     static_cast<ptrdiff_t>(pixels.width) * 4, bytes, failure);
}

const char* PixelRendererName() { return "cairo"; }
