// The canvas of pixels on Windows: GDI+, which every Windows has, draws and
// encodes the PNG file. It is loaded the first time a picture is drawn, not
// when the program starts, as the Linux build loads its drawing only to
// draw: its functions are looked up by name, and the import library is not
// linked.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <tuple>

#include "platform/loadable_module.h"
#include "platform/win32_text.h"
#include "plot/canvas.h"

namespace {

namespace gp = Gdiplus;
namespace flat = Gdiplus::DllExports;

// The families looked for, in this order: the Chinese labels are drawn in
// one font that has them, no fallback glyph by glyph being relied on.
constexpr const wchar_t* kFontFamilies[] = {L"Microsoft YaHei", L"SimSun"};
// The renderers size text in points at 96 pixels an inch.
constexpr float kPixelsPerPoint = 96.0f / 72.0f;
// No text is laid out higher than this: one row of any size drawn.
constexpr float kUnboundedHeight = 10000.0f;
// Compared with the MIME type each encoder reports, once that is turned into UTF-8.
constexpr char kPngType[] = "image/png";

// GDI+'s functions, as looked up in gdiplus.dll.
struct Gdip {
  // Each type is taken from the header's declaration, calling convention included. Naming a
  // function inside decltype does not call for it at link time, so no import library is needed. A
  // member added here needs its own Find line in LoadedGdip, or it stays null.
  decltype(&gp::GdiplusStartup) Startup;
  decltype(&flat::GdipCreateBitmapFromScan0) CreateBitmapFromScan0;
  decltype(&flat::GdipGetImageGraphicsContext) GetImageGraphicsContext;
  decltype(&flat::GdipDeleteGraphics) DeleteGraphics;
  decltype(&flat::GdipDisposeImage) DisposeImage;
  decltype(&flat::GdipSetSmoothingMode) SetSmoothingMode;
  decltype(&flat::GdipSetPixelOffsetMode) SetPixelOffsetMode;
  decltype(&flat::GdipSetTextRenderingHint) SetTextRenderingHint;
  decltype(&flat::GdipGraphicsClear) GraphicsClear;
  decltype(&flat::GdipCreateSolidFill) CreateSolidFill;
  decltype(&flat::GdipDeleteBrush) DeleteBrush;
  decltype(&flat::GdipCreatePen1) CreatePen1;
  decltype(&flat::GdipSetPenLineJoin) SetPenLineJoin;
  decltype(&flat::GdipDeletePen) DeletePen;
  decltype(&flat::GdipDrawLine) DrawLine;
  decltype(&flat::GdipDrawLines) DrawLines;
  decltype(&flat::GdipFillRectangles) FillRectangles;
  decltype(&flat::GdipFillEllipse) FillEllipse;
  decltype(&flat::GdipCreateFontFamilyFromName) CreateFontFamilyFromName;
  decltype(&flat::GdipGetGenericFontFamilySansSerif) GetGenericFontFamilySansSerif;
  decltype(&flat::GdipDeleteFontFamily) DeleteFontFamily;
  decltype(&flat::GdipCreateFont) CreateFont;
  decltype(&flat::GdipDeleteFont) DeleteFont;
  decltype(&flat::GdipStringFormatGetGenericTypographic) StringFormatGetGenericTypographic;
  decltype(&flat::GdipCloneStringFormat) CloneStringFormat;
  decltype(&flat::GdipSetStringFormatFlags) SetStringFormatFlags;
  decltype(&flat::GdipSetStringFormatTrimming) SetStringFormatTrimming;
  decltype(&flat::GdipDeleteStringFormat) DeleteStringFormat;
  decltype(&flat::GdipDrawString) DrawString;
  decltype(&flat::GdipMeasureString) MeasureString;
  decltype(&flat::GdipBitmapLockBits) BitmapLockBits;
  decltype(&flat::GdipBitmapUnlockBits) BitmapUnlockBits;
  decltype(&flat::GdipGetImageEncodersSize) GetImageEncodersSize;
  decltype(&flat::GdipGetImageEncoders) GetImageEncoders;
  decltype(&flat::GdipSaveImageToStream) SaveImageToStream;
  // A stream in memory for the encoder to write into, from ole32.dll.
  decltype(&::CreateStreamOnHGlobal) CreateStreamOnHGlobal;
  // Gives the memory block behind such a stream, from which SavePng copies the file.
  decltype(&::GetHGlobalFromStream) GetHGlobalFromStream;

  // Chosen once in LoadedGdip and shared by the fonts of every canvas.
  gp::GpFontFamily* family = nullptr;  // the labels' family, kept to the end
  // The class id of the PNG encoder, filled by FindPngEncoder and passed to each save.
  CLSID pngEncoder{};
};

// Words for the two statuses a user can make sense of, and the bare number for the rest:
// InvalidParameter reads "GDI+ status 2".
std::string StatusText(gp::Status status) {
  switch (status) {
    case gp::OutOfMemory: return "out of memory";
    case gp::FontFamilyNotFound: return "no font family";
    default: return "GDI+ status " + std::to_string(static_cast<int>(status));
  }
}

// Function is deduced from the table's member, so the untyped address is cast to exactly that
// member's type. The reason is written only on failure, which leaves an earlier text alone when
// the function is found.
template <typename Function>
bool Find(platform::LoadableModule& module, const char* name, Function& function, std::string& failure) {
  function = reinterpret_cast<Function>(module.Find(name));
  if (function == nullptr) failure = std::string("no ") + name + " in the system's library: " + module.Error();
  return function != nullptr;
}

bool FindPngEncoder(Gdip& g, std::string& failure) {
  UINT count = 0;
  UINT bytes = 0;
  // The first call gives the number of encoders and the bytes their descriptions take. The bytes
  // are more than count descriptions, as the strings these point to lie in the same buffer.
  if (g.GetImageEncodersSize(&count, &bytes) != gp::Ok || bytes == 0) {
    failure = "GDI+ has no image encoders";
    return false;
  }
  std::vector<unsigned char> buffer(bytes);
  auto* codecs = reinterpret_cast<gp::ImageCodecInfo*>(buffer.data());
  if (g.GetImageEncoders(count, bytes, codecs) != gp::Ok) {
    failure = "GDI+ has no image encoders";
    return false;
  }
  for (UINT i = 0; i < count; ++i) {
    if (codecs[i].MimeType != nullptr && platform::Utf8FromWide(codecs[i].MimeType) == kPngType) {
      // The class id is copied out by value, since the descriptions and their strings go with the
      // buffer on return.
      g.pngEncoder = codecs[i].Clsid;
      return true;
    }
  }
  failure = "GDI+ has no PNG encoder";
  return false;
}

// GDI+ loaded and started, once for the program: null, with the reason,
// when it cannot be. It stays started to the program's end, as the
// drawing's threads may outlive any object.
const Gdip* LoadedGdip(std::string& failure) {
  static std::once_flag once;
  static Gdip* loaded = nullptr;
  static std::string problem;
  // Runs the setup for the first caller while others wait for it to end. A setup that returned
  // early is not tried again: loaded stays null, and each later caller is given the same stored
  // problem.
  std::call_once(once, [] {
    // Static, so that the libraries stay loaded as long as the table may be used: its pointers
    // lead into their code.
    static platform::LoadableModule gdiplus;
    static platform::LoadableModule ole32;
    static Gdip g;
    if (!gdiplus.Load("gdiplus.dll")) {
      problem = "cannot load GDI+ (gdiplus.dll): " + gdiplus.Error();
      return;
    }
    if (!ole32.Load("ole32.dll")) {
      problem = "cannot load ole32.dll: " + ole32.Error();
      return;
    }
    // The && chain stops at the first function not found, so problem names that one.
    const bool found =
        Find(gdiplus, "GdiplusStartup", g.Startup, problem) &&
        Find(gdiplus, "GdipCreateBitmapFromScan0", g.CreateBitmapFromScan0, problem) &&
        Find(gdiplus, "GdipGetImageGraphicsContext", g.GetImageGraphicsContext, problem) &&
        Find(gdiplus, "GdipDeleteGraphics", g.DeleteGraphics, problem) &&
        Find(gdiplus, "GdipDisposeImage", g.DisposeImage, problem) &&
        Find(gdiplus, "GdipSetSmoothingMode", g.SetSmoothingMode, problem) &&
        Find(gdiplus, "GdipSetPixelOffsetMode", g.SetPixelOffsetMode, problem) &&
        Find(gdiplus, "GdipSetTextRenderingHint", g.SetTextRenderingHint, problem) &&
        Find(gdiplus, "GdipGraphicsClear", g.GraphicsClear, problem) &&
        Find(gdiplus, "GdipCreateSolidFill", g.CreateSolidFill, problem) &&
        Find(gdiplus, "GdipDeleteBrush", g.DeleteBrush, problem) &&
        Find(gdiplus, "GdipCreatePen1", g.CreatePen1, problem) &&
        Find(gdiplus, "GdipSetPenLineJoin", g.SetPenLineJoin, problem) &&
        Find(gdiplus, "GdipDeletePen", g.DeletePen, problem) &&
        Find(gdiplus, "GdipDrawLine", g.DrawLine, problem) &&
        Find(gdiplus, "GdipDrawLines", g.DrawLines, problem) &&
        Find(gdiplus, "GdipFillRectangles", g.FillRectangles, problem) &&
        Find(gdiplus, "GdipFillEllipse", g.FillEllipse, problem) &&
        Find(gdiplus, "GdipCreateFontFamilyFromName", g.CreateFontFamilyFromName, problem) &&
        Find(gdiplus, "GdipGetGenericFontFamilySansSerif", g.GetGenericFontFamilySansSerif, problem) &&
        Find(gdiplus, "GdipDeleteFontFamily", g.DeleteFontFamily, problem) &&
        Find(gdiplus, "GdipCreateFont", g.CreateFont, problem) &&
        Find(gdiplus, "GdipDeleteFont", g.DeleteFont, problem) &&
        Find(gdiplus, "GdipStringFormatGetGenericTypographic", g.StringFormatGetGenericTypographic, problem) &&
        Find(gdiplus, "GdipCloneStringFormat", g.CloneStringFormat, problem) &&
        Find(gdiplus, "GdipSetStringFormatFlags", g.SetStringFormatFlags, problem) &&
        Find(gdiplus, "GdipSetStringFormatTrimming", g.SetStringFormatTrimming, problem) &&
        Find(gdiplus, "GdipDeleteStringFormat", g.DeleteStringFormat, problem) &&
        Find(gdiplus, "GdipDrawString", g.DrawString, problem) &&
        Find(gdiplus, "GdipMeasureString", g.MeasureString, problem) &&
        Find(gdiplus, "GdipBitmapLockBits", g.BitmapLockBits, problem) &&
        Find(gdiplus, "GdipBitmapUnlockBits", g.BitmapUnlockBits, problem) &&
        Find(gdiplus, "GdipGetImageEncodersSize", g.GetImageEncodersSize, problem) &&
        Find(gdiplus, "GdipGetImageEncoders", g.GetImageEncoders, problem) &&
        Find(gdiplus, "GdipSaveImageToStream", g.SaveImageToStream, problem) &&
        Find(ole32, "CreateStreamOnHGlobal", g.CreateStreamOnHGlobal, problem) &&
        Find(ole32, "GetHGlobalFromStream", g.GetHGlobalFromStream, problem);
    if (!found) return;
    // The token would be needed only to shut GDI+ down, which is not done here, so it is not kept.
    ULONG_PTR token = 0;
    gp::GdiplusStartupInput input;
    const gp::Status started = g.Startup(&token, &input, nullptr);
    if (started != gp::Ok) {
      problem = "cannot start GDI+: " + StatusText(started);
      return;
    }
    // The first family the system has wins: SimSun is tried only without Microsoft YaHei. Null
    // after the loop means neither was found, and the generic sans serif family is taken instead.
    for (const wchar_t* name : kFontFamilies) {
      if (g.CreateFontFamilyFromName(name, nullptr, &g.family) == gp::Ok) break;
      g.family = nullptr;
    }
    if (g.family == nullptr && g.GetGenericFontFamilySansSerif(&g.family) != gp::Ok) {
      problem = "GDI+ has no sans serif font";
      return;
    }
    if (!FindPngEncoder(g, problem)) return;
    // Set last, so that a table is given out only when its functions, GDI+ itself, the family and
    // the encoder are all there.
    loaded = &g;
  });
  // call_once has returned, so the setup is over and both statics can be read without a lock.
  if (loaded == nullptr) failure = problem;
  return loaded;
}

// GDI+ colours carry their opacity in the top byte: 0x336699 becomes 0xFF336699. With that byte
// left at zero the colour would be fully transparent.
gp::ARGB Opaque(uint32_t rgb) { return 0xFF000000u | (rgb & 0xFFFFFFu); }

// The PNG file of `bitmap`, by GDI+'s own encoder, appended to `bytes`.
bool SavePng(const Gdip& g, gp::GpBitmap* bitmap, std::string& bytes, std::string& failure) {
  // The encoder writes into a stream over global memory, and the result is then copied out. After
  // the stream exists, failures only clear made instead of returning, so that the single Release
  // at the end is reached.
  IStream* stream = nullptr;
  // TRUE ties the memory to the stream: releasing the stream frees it, so the bytes must be copied
  // before that.
  if (FAILED(g.CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
    failure = "out of memory";
    return false;
  }
  const gp::Status saved = g.SaveImageToStream(bitmap, stream, &g.pngEncoder, nullptr);
  bool made = saved == gp::Ok;
  if (!made) failure = "cannot encode the PNG file: " + StatusText(saved);
  HGLOBAL memory = nullptr;
  STATSTG stat{};
  // The length comes from the stream, because the memory block itself can be larger than what was
  // written. STATFLAG_NONAME leaves out the name, which the caller would otherwise have to free.
  if (made && (FAILED(g.GetHGlobalFromStream(stream, &memory)) || FAILED(stream->Stat(&stat, STATFLAG_NONAME)))) {
    failure = "cannot read the encoded PNG file";
    made = false;
  }
  if (made) {
    const void* data = ::GlobalLock(memory);
    if (data == nullptr) {
      failure = "cannot read the encoded PNG file";
      made = false;
    } else {
      // The exception is caught here so that the memory is still unlocked and the stream released,
      // and running short is reported like the other failures.
      try {
        bytes.append(static_cast<const char*>(data), static_cast<size_t>(stat.cbSize.QuadPart));
      } catch (const std::bad_alloc&) {
        failure = "out of memory";
        made = false;
      }
      ::GlobalUnlock(memory);
    }
  }
  stream->Release();
  return made;
}

// Draws on one bitmap through one graphics object. Calls to GDI+ pass their status through Check,
// which remembers the first failure. Drawing goes on after it, but Failed then reports it,
// EncodePng refuses and Pixels returns an empty picture.
class GdiplusCanvas final : public PixelCanvas {
 public:
  // Takes over the bitmap, graphics and format, which the destructor deletes. The table g is only
  // referred to and must outlive the canvas, as the one from LoadedGdip does.
  GdiplusCanvas(const Gdip& g, gp::GpBitmap* bitmap, gp::GpGraphics* graphics, gp::GpStringFormat* format,
                int width, int height)
      : m_g(g), m_bitmap(bitmap), m_graphics(graphics), m_format(format), m_width(width), m_height(height) {
    // Pixel centres at half coordinates, as cairo has them, so that a line
    // at x.5 one pixel wide covers one column sharply.
    Check(m_g.SetPixelOffsetMode(m_graphics, gp::PixelOffsetModeHalf));
    // This smooths lines and filled shapes. Texts follow the separate hint set below.
    Check(m_g.SetSmoothingMode(m_graphics, gp::SmoothingModeAntiAlias));
    // Grey antialiasing: a picture is looked at on other screens than this.
    Check(m_g.SetTextRenderingHint(m_graphics, gp::TextRenderingHintAntiAliasGridFit));
  }
  ~GdiplusCanvas() override {
    // The map owns the fonts FontOf made. The graphics object goes before the bitmap it draws on.
    for (auto& entry : m_fonts) m_g.DeleteFont(entry.second);
    m_g.DeleteStringFormat(m_format);
    m_g.DeleteGraphics(m_graphics);
    m_g.DisposeImage(m_bitmap);
  }
  // A copy would delete the same GDI+ objects twice.
  GdiplusCanvas(const GdiplusCanvas&) = delete;
  GdiplusCanvas& operator=(const GdiplusCanvas&) = delete;

  void Clear(uint32_t rgb) override { Check(m_g.GraphicsClear(m_graphics, Opaque(rgb))); }

  void FillRectangles(const CanvasRect* rects, size_t count, uint32_t rgb) override {
    if (count == 0) return;
    // GDI+ takes rectangles in single precision, so they are converted first and then filled with
    // one call. With pixel centres at half coordinates, a rectangle at x 10 and 5 wide covers
    // columns 10 to 14.
    std::vector<gp::RectF> converted(count);
    for (size_t i = 0; i < count; ++i) {
      converted[i] = gp::RectF(static_cast<float>(rects[i].x), static_cast<float>(rects[i].y),
                               static_cast<float>(rects[i].width), static_cast<float>(rects[i].height));
    }
    Brush brush(*this, rgb);
    if (brush.brush != nullptr) {
      Check(m_g.FillRectangles(m_graphics, brush.brush, converted.data(), static_cast<INT>(converted.size())));
    }
  }

  void Lines(const CanvasPoint* ends, size_t count, double width, uint32_t rgb) override {
    gp::GpPen* pen = nullptr;
    // Without a pen there is nothing to draw with. Check has already noted why, so the method just
    // returns.
    if (!Check(m_g.CreatePen1(Opaque(rgb), static_cast<float>(width), gp::UnitPixel, &pen))) return;
    // Line i runs from ends[2 * i] to ends[2 * i + 1], drawn by its own call so that no join
    // appears between lines. A failed line does not end the loop, and the pen is deleted in any
    // case.
    for (size_t i = 0; i < count; ++i) {
      Check(m_g.DrawLine(m_graphics, pen, static_cast<float>(ends[2 * i].x), static_cast<float>(ends[2 * i].y),
                         static_cast<float>(ends[2 * i + 1].x), static_cast<float>(ends[2 * i + 1].y)));
    }
    m_g.DeletePen(pen);
  }

  void Polyline(const CanvasPoint* points, size_t count, double width, uint32_t rgb) override {
    // GDI+ needs at least two points for DrawLines and reports an error for fewer, which would
    // mark the whole canvas as failed.
    if (count < 2) return;
    std::vector<gp::PointF> converted(count);
    for (size_t i = 0; i < count; ++i) {
      converted[i] = gp::PointF(static_cast<float>(points[i].x), static_cast<float>(points[i].y));
    }
    gp::GpPen* pen = nullptr;
    if (!Check(m_g.CreatePen1(Opaque(rgb), static_cast<float>(width), gp::UnitPixel, &pen))) return;
    // The round join belongs to the pen and must be set before the line is drawn.
    Check(m_g.SetPenLineJoin(pen, gp::LineJoinRound));
    Check(m_g.DrawLines(m_graphics, pen, converted.data(), static_cast<INT>(converted.size())));
    m_g.DeletePen(pen);
  }

  void FillCircle(CanvasPoint centre, double radius, uint32_t rgb) override {
    Brush brush(*this, rgb);
    if (brush.brush == nullptr) return;
    // GDI+ takes the box around an ellipse, not its centre: a centre of (50, 40) and radius 3 give
    // a box at (47, 37), 6 wide and 6 high.
    Check(m_g.FillEllipse(m_graphics, brush.brush, static_cast<float>(centre.x - radius),
                          static_cast<float>(centre.y - radius), static_cast<float>(2 * radius),
                          static_cast<float>(2 * radius)));
  }

  TextExtent DrawText(std::string_view text, double x, double y, const TextStyle& style, uint32_t rgb,
                      int maxWidth) override {
    // GDI+ works on UTF-16, so the lengths passed on are counts of UTF-16 units, not of the bytes
    // in text.
    const std::wstring wide = platform::WideFromUtf8(text);
    gp::GpFont* font = FontOf(style);
    // An empty text draws nothing, takes a box of zero width and height, and is no failure. A
    // missing font also gives an empty box, but FontOf has then noted the failure.
    if (font == nullptr || wide.empty()) return {};
    // A width of 0 lays the text out unbounded, and clips nothing.
    const gp::RectF layout(static_cast<float>(x), static_cast<float>(y), static_cast<float>(std::max(maxWidth, 0)),
                           maxWidth > 0 ? kUnboundedHeight : 0.0f);
    Brush brush(*this, rgb);
    if (brush.brush != nullptr) {
      Check(m_g.DrawString(m_graphics, wide.c_str(), static_cast<INT>(wide.size()), font, &layout, m_format,
                           brush.brush));
    }
    // Measured with the same font, format and width limit as drawn, so the box is that of the text
    // after any cut.
    return Measure(wide, font, maxWidth);
  }

  TextExtent MeasureText(std::string_view text, const TextStyle& style) override {
    const std::wstring wide = platform::WideFromUtf8(text);
    gp::GpFont* font = FontOf(style);
    if (font == nullptr || wide.empty()) return {};
    // Measured without a width limit, so the box is that of the whole text.
    return Measure(wide, font, 0);
  }

  bool Failed(std::string& failure) const override {
    // m_status holds the first status that was not Ok since the canvas was made, setup in the
    // constructor included.
    if (m_status == gp::Ok) return false;
    failure = StatusText(m_status);
    return true;
  }

  bool EncodePng(std::string& bytes, std::string& failure) override {
    if (Failed(failure)) return false;
    return SavePng(m_g, m_bitmap, bytes, failure);
  }

  RasterPicture Pixels() override {
    RasterPicture raster;
    std::string failure;
    if (Failed(failure)) return raster;
    gp::BitmapData data{};
    const gp::Rect all(0, 0, m_width, m_height);
    // Asks for the layout the bitmap was made with. When locking fails, the picture returned is
    // still 0 x 0, as the size is set only below.
    if (m_g.BitmapLockBits(m_bitmap, &all, gp::ImageLockModeRead, PixelFormat32bppRGB, &data) != gp::Ok) return raster;
    raster.width = m_width;
    raster.height = m_height;
    raster.pixels.resize(static_cast<size_t>(m_width) * static_cast<size_t>(m_height));
    for (int y = 0; y < m_height; ++y) {
      // Stride is in bytes and may differ from width * 4, so the row is found by byte arithmetic
      // before it is read as words.
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const unsigned char*>(data.Scan0) +
                                                          static_cast<ptrdiff_t>(y) * data.Stride);
      for (int x = 0; x < m_width; ++x) {
        // The top byte of a 32bppRGB word carries no colour and is masked off. In a picture 100
        // wide, the pixel at x 5, y 2 goes to index 205.
        raster.pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)] = row[x] & 0xFFFFFF;
      }
    }
    // Ends the lock taken above. The row pointers may not be used after it.
    m_g.BitmapUnlockBits(m_bitmap, &data);
    return raster;
  }

 private:
  // A solid brush for the length of one drawing call, deleted when it goes out of scope. If it
  // cannot be made, the canvas notes the failure and brush stays null, which callers must test
  // before drawing.
  struct Brush {
    Brush(GdiplusCanvas& canvas, uint32_t rgb) : g(canvas.m_g) {
      gp::GpSolidFill* fill = nullptr;
      if (canvas.Check(g.CreateSolidFill(Opaque(rgb), &fill))) brush = fill;
    }
    ~Brush() {
      if (brush != nullptr) g.DeleteBrush(brush);
    }
    // Two copies would both delete the one GDI+ brush.
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;
    const Gdip& g;
    gp::GpBrush* brush = nullptr;
  };

  // Keeps the first failure, which the picture is then refused for.
  bool Check(gp::Status status) {
    // A later failure does not replace the first. The result tells of this call alone, so it can
    // be true on a canvas that has failed before.
    if (status != gp::Ok && m_status == gp::Ok) m_status = status;
    return status == gp::Ok;
  }

  // Makes each font once for its size, weight and slant, and keeps it in m_fonts. Callers must not
  // delete the font they get.
  gp::GpFont* FontOf(const TextStyle& style) {
    const auto key = std::make_tuple(style.size, style.bold, style.italic);
    const auto found = m_fonts.find(key);
    if (found != m_fonts.end()) return found->second;
    // The styles are bits that add up: bold (1) and italic (2) together give 3, GDI+'s bold
    // italic.
    INT fontStyle = gp::FontStyleRegular;
    if (style.bold) fontStyle |= gp::FontStyleBold;
    if (style.italic) fontStyle |= gp::FontStyleItalic;
    gp::GpFont* font = nullptr;
    // The size is turned from points into pixels here, and UnitPixel keeps GDI+ from scaling it
    // again: a size of 12 makes a font of 16 pixels. A font that cannot be made is not remembered,
    // so the next text of that style tries again.
    if (!Check(m_g.CreateFont(m_g.family, static_cast<float>(style.size) * kPixelsPerPoint, fontStyle, gp::UnitPixel,
                              &font))) {
      return nullptr;
    }
    m_fonts.emplace(key, font);
    return font;
  }

  TextExtent Measure(const std::wstring& wide, gp::GpFont* font, int maxWidth) {
    // Only the box's size is returned, so the text is laid out at the origin. The limits match
    // those in DrawText: zero in both directions means unbounded.
    const gp::RectF layout(0, 0, static_cast<float>(std::max(maxWidth, 0)), maxWidth > 0 ? kUnboundedHeight : 0.0f);
    gp::RectF box;
    if (!Check(m_g.MeasureString(m_graphics, wide.c_str(), static_cast<INT>(wide.size()), font, &layout, m_format, &box,
                                 nullptr, nullptr))) {
      return {};
    }
    // Rounded up, so that the whole pixels returned hold the text: a width of 40.2 gives 41.
    return {static_cast<int>(std::ceil(box.Width)), static_cast<int>(std::ceil(box.Height))};
  }

  const Gdip& m_g;
  gp::GpBitmap* m_bitmap;
  gp::GpGraphics* m_graphics;
  gp::GpStringFormat* m_format;
  int m_width;
  int m_height;
  // The first failure, kept by Check. It is not reset during the canvas's life.
  gp::Status m_status = gp::Ok;
  // Fonts by size, bold and italic. Sizes are compared exactly, so two that differ slightly get a
  // font each.
  std::map<std::tuple<double, bool, bool>, gp::GpFont*> m_fonts;
};

}  // namespace

std::unique_ptr<PixelCanvas> NewPixelCanvas(int width, int height, std::string& failure) {
  const Gdip* g = LoadedGdip(failure);
  if (g == nullptr) return nullptr;
  gp::GpBitmap* bitmap = nullptr;
  // With no memory given and a stride of 0, GDI+ allocates the pixels itself.
  gp::Status status = g->CreateBitmapFromScan0(width, height, 0, PixelFormat32bppRGB, nullptr, &bitmap);
  if (status != gp::Ok) {
    failure = "cannot make a picture of " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels: " + StatusText(status);
    return nullptr;
  }
  // The pointers start as null so that the clean-up below can tell which objects were made. From
  // here on, each step runs only if those before it went well, and status keeps the first failure.
  gp::GpGraphics* graphics = nullptr;
  status = g->GetImageGraphicsContext(bitmap, &graphics);
  gp::GpStringFormat* typographic = nullptr;
  gp::GpStringFormat* format = nullptr;
  if (status == gp::Ok) status = g->StringFormatGetGenericTypographic(&typographic);
  // Typographic: no padding around a text, so that it stands where it is
  // placed; one row, its trailing spaces measured (labels are joined).
  if (status == gp::Ok) status = g->CloneStringFormat(typographic, &format);
  if (status == gp::Ok) {
    // This sets the whole group of flags, replacing those the clone brought along. Changes go to
    // the clone because the typographic format is GDI+'s own shared one, which is also why it is
    // not deleted here.
    status = g->SetStringFormatFlags(format, gp::StringFormatFlagsNoWrap | gp::StringFormatFlagsMeasureTrailingSpaces);
  }
  // Cuts a text that is too wide after a whole character and adds an ellipsis. It takes effect
  // only where a layout has a width limit.
  if (status == gp::Ok) status = g->SetStringFormatTrimming(format, gp::StringTrimmingEllipsisCharacter);
  if (status != gp::Ok) {
    if (format != nullptr) g->DeleteStringFormat(format);
    if (graphics != nullptr) g->DeleteGraphics(graphics);
    g->DisposeImage(bitmap);
    failure = "cannot draw: " + StatusText(status);
    return nullptr;
  }
  auto canvas = std::unique_ptr<PixelCanvas>(new (std::nothrow) GdiplusCanvas(*g, bitmap, graphics, format, width, height));
  // No canvas was constructed to own the three objects, so they are deleted here, the graphics
  // before its bitmap.
  if (canvas == nullptr) {
    g->DeleteStringFormat(format);
    g->DeleteGraphics(graphics);
    g->DisposeImage(bitmap);
    failure = "out of memory";
    return nullptr;
  }
  // Turns the new bitmap white. A failure here is not returned by this function but shows in the
  // canvas's Failed.
  canvas->Clear(0xFFFFFF);
  return canvas;
}

bool EncodePngOf(const RasterPicture& pixels, std::string& bytes, std::string& failure) {
  const Gdip* g = LoadedGdip(failure);
  if (g == nullptr) return false;
  // A bitmap over the pixels themselves: their words are 32bppRGB's.
  gp::GpBitmap* bitmap = nullptr;
  // Rows have no padding, so the stride is width * 4: 400 bytes for 100 pixels. GDI+ does not copy
  // memory passed in this way, so pixels must stay in place until the bitmap is disposed of. The
  // const is cast away only to fit the parameter, as the bitmap is just encoded.
  const gp::Status status =
      g->CreateBitmapFromScan0(pixels.width, pixels.height, pixels.width * 4, PixelFormat32bppRGB,
                               reinterpret_cast<BYTE*>(const_cast<uint32_t*>(pixels.pixels.data())), &bitmap);
  if (status != gp::Ok) {
    failure = "cannot encode the PNG file: " + StatusText(status);
    return false;
  }
  const bool made = SavePng(*g, bitmap, bytes, failure);
  // Disposed of whether or not the encoding worked. This ends the bitmap's use of the caller's
  // pixels but does not free them.
  g->DisposeImage(bitmap);
  return made;
}

const char* PixelRendererName() { return "GDI+"; }
