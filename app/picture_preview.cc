/*
 * Draws one or more ORG files into a single raster picture and shows it in a scrolling window that
 * runs its own message loop until closed. The first drawing happens before there is a window, so a
 * file that cannot be drawn is reported without one appearing; Run then turns the pixels into a
 * bitmap and opens the window. A menu choice draws again through the same path and replaces
 * picture, choice and line count together, or none of them. Painting reads the bitmap, while
 * saving and scrolling use the pixels and their size, so bitmap and pixels must describe the same
 * picture.
 */
#include "app/picture_preview.h"

#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <tuple>

#include "app/dialog_texts.h"
#include "core/conversion_reporter.h"
#include "core/entry_text.h"
#include "core/path_parts.h"
#include "platform/system_error.h"
#include "platform/win32_text.h"
#include "plot/plot_org_file.h"
#include "plot/plot_settings.h"

namespace {

constexpr wchar_t kClassName[] = L"TessivalPicturePreview";
// The command numbers must stay consecutive: the window takes everything above kSaveCommand up to
// kNextLinesCommand as a drawing choice, and the two scale commands are the ends of a radio group.
// Zero is taken too, as the mark of a separator in Run's menu table.
constexpr UINT kSaveCommand = 100;
constexpr UINT kScaleStripCommand = 101;
constexpr UINT kScaleCommonCommand = 102;
constexpr UINT kPairCommand = 103;
constexpr UINT kPreviousLinesCommand = 104;
constexpr UINT kNextLinesCommand = 105;
// The lines move by a picture's strips at a time, as many as the command
// draws when asked for no other number; the menu's texts say 32.
constexpr uint64_t kLinesStep = kDefaultStripCount;
static_assert(kLinesStep == 32, "the menu's texts name the step");
// Steps of the scroll bars: an arrow scrolls by this much, the wheel by
// this much a notch.
constexpr int kLineStep = 40;
// Three arrow steps, 3 * 40 = 120 pixels a notch.
constexpr int kWheelStep = 3 * kLineStep;
// The longest path the save dialog takes, with the long path prefix.
constexpr DWORD kLongestPath = 32768;

// The problems of drawing or saving, in the order they came.
struct CollectingReporter : IConversionReporter {
  void ShowSystemError(const std::string& path, ReasonCode, const std::string& text) override {
    Add(path + ": " + text);
  }
  void ReportProblem(const std::string& path, ReasonCode, const std::string& message) override {
    Add(path + ": " + message);
  }
  // A malformed line is told in the picture's heading too.
  void Warning(const std::string&, ReasonCode, const std::string&) override {}
  // Joins the lines with a newline between them and none at the end, so the text can go into a
  // message box as it is.
  void Add(const std::string& line) { text += (text.empty() ? "" : "\n") + line; }
  std::string text;
};

// What the menu chose to draw.
struct PreviewChoice {
  PictureScale scale = PictureScale::kStrip;
  bool paired = false;  // a DBT entry's H and L in one picture
  uint64_t firstLine = 0;  // as PlotSettings::firstLine: 0, the first lines
};

// Declared ahead because Draw uses it; the definition stands after the class's methods.
RasterPicture Stacked(std::vector<RasterPicture>& pictures);

class PreviewWindow {
 public:
  explicit PreviewWindow(std::vector<std::string> orgPaths) : m_orgPaths(std::move(orgPaths)) {}
  ~PreviewWindow() {
    if (m_bitmap != nullptr) DeleteObject(m_bitmap);
  }
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;

  // Draws the pictures for `choice`; the picture shown stays as it was when
  // that fails, `problem` saying why.
  bool Draw(const PreviewChoice& choice, std::string& problem);
  bool Run(HWND owner, const std::wstring& caption, std::string& problem);

  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  bool MakeBitmap();
  void UpdateScrollBars();
  void ScrollTo(int x, int y);
  void Scroll(int bar, UINT request);
  void OnPaint();
  void Close();
  void Save();
  void Choose(UINT command);
  void UpdateMenu();
  // Pairing puts exactly two files in one picture; with any other number the menu item is grayed
  // and Draw ignores the wish.
  bool Pairable() const { return m_orgPaths.size() == 2; }
  std::string SuggestedName() const;

  std::vector<std::string> m_orgPaths;
  OrgPlotter m_plotter;  // its fonts serve every drawing after the first
  PreviewChoice m_choice;
  // Tells UpdateMenu whether there are lines left to move on to.
  uint64_t m_lines = 0;  // of the longest file shown
  // The picture as last drawn; the bitmap is a copy of it for painting, and Save writes these
  // pixels.
  RasterPicture m_pixels;
  // Owned by the menu bar once attached, so the destructor does not destroy it.
  HMENU m_viewMenu = nullptr;
  HBITMAP m_bitmap = nullptr;
  HWND m_hWnd = nullptr;
  HWND m_owner = nullptr;
  int m_x = 0;  // the picture's point at the client area's top left
  int m_y = 0;
};

// The static runs the registration once for the process: registering the same class name again
// would fail, and a preview can be opened many times.
bool RegisterPreviewClass() {
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PreviewWindow::WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc);
  }();
  return atom != 0;
}

// Makes a bitmap from m_pixels. The old bitmap is deleted only after the new one exists, so a
// failure leaves the window with something to paint. It relies on m_pixels holding width * height
// words, top row first.
bool PreviewWindow::MakeBitmap() {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = m_pixels.width;
  info.bmiHeader.biHeight = -m_pixels.height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return false;
  // 0x00RRGGBB words are what a 32-bit DIB holds.
  std::memcpy(bits, m_pixels.pixels.data(), m_pixels.pixels.size() * sizeof(uint32_t));
  if (m_bitmap != nullptr) DeleteObject(m_bitmap);
  m_bitmap = bitmap;
  return true;
}

// Works on local variables until all files are drawn, then swaps the result in; m_choice and
// m_lines are set last, when nothing can fail any more. The menu and the next choice therefore
// describe the picture that is really shown.
bool PreviewWindow::Draw(const PreviewChoice& choice, std::string& problem) {
  PlotSettings settings;
  settings.scale = choice.scale;
  settings.firstLine = choice.firstLine;
  const bool paired = choice.paired && Pairable();
  CollectingReporter reporter;
  std::vector<RasterPicture> pictures;
  uint64_t lines = 0;
  // With two files unpaired, the loop draws each into its own picture, to be stacked below.
  // Paired, the step of 2 gives a single turn, which passes both files to one drawing; Pairable
  // has made sure that index i + 1 exists.
  for (size_t i = 0; i < m_orgPaths.size(); i += paired ? 2 : 1) {
    RasterPicture pixels;
    PictureSummary summary;
    if (!m_plotter.DrawPixels(m_orgPaths[i], reporter, pixels, settings, paired ? m_orgPaths[i + 1] : std::string(),
                              &summary)) {
      problem = reporter.text;
      return false;
    }
    pictures.push_back(std::move(pixels));
    lines = std::max(lines, summary.lines);
  }
  if (pictures.empty()) {
    problem = "no ORG file to show";
    return false;
  }
  RasterPicture drawn = Stacked(pictures);
  // After the swap `drawn` holds the old picture, which the second swap below puts back if the
  // bitmap cannot be made.
  std::swap(m_pixels, drawn);
  // On the first drawing there is no window yet, and Run makes the bitmap itself.
  if (m_hWnd != nullptr && !MakeBitmap()) {
    problem = "The picture cannot be shown: " + platform::LastErrorText();
    std::swap(m_pixels, drawn);
    return false;
  }
  m_choice = choice;
  m_lines = lines;
  return true;
}

void PreviewWindow::UpdateMenu() {
  if (m_viewMenu == nullptr) return;
  CheckMenuRadioItem(m_viewMenu, kScaleStripCommand, kScaleCommonCommand,
                     m_choice.scale == PictureScale::kCommon ? kScaleCommonCommand : kScaleStripCommand, MF_BYCOMMAND);
  CheckMenuItem(m_viewMenu, kPairCommand, MF_BYCOMMAND | (m_choice.paired ? MF_CHECKED : MF_UNCHECKED));
  // A first line of 0 and of 1 both mean the start of the file; taking them as 1 keeps the sums
  // below right.
  const uint64_t first = std::max<uint64_t>(m_choice.firstLine, 1);
  auto enable = [this](UINT command, bool on) {
    EnableMenuItem(m_viewMenu, command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  };
  enable(kPairCommand, Pairable());
  enable(kPreviousLinesCommand, first > 1);
  enable(kNextLinesCommand, first + kLinesStep <= m_lines);
}

// Changes a copy of the current choice and hands it to Draw, which adopts it only on success.
// After a failure the user gets a message, and picture, menu marks and scroll position stay as
// they were.
void PreviewWindow::Choose(UINT command) {
  PreviewChoice choice = m_choice;
  const uint64_t first = std::max<uint64_t>(m_choice.firstLine, 1);
  switch (command) {
    case kScaleStripCommand: choice.scale = PictureScale::kStrip; break;
    case kScaleCommonCommand: choice.scale = PictureScale::kCommon; break;
    case kPairCommand: choice.paired = !choice.paired && Pairable(); break;
    case kPreviousLinesCommand: choice.firstLine = first > kLinesStep ? first - kLinesStep : 1; break;
    case kNextLinesCommand: choice.firstLine = first + kLinesStep; break;
    default: return;
  }
  const bool otherLines = choice.firstLine != m_choice.firstLine;
  std::string problem;
  bool drawn = false;
  // Caught here because this runs inside a window procedure, and an exception must not pass
  // through the system code that called it.
  try {
    drawn = Draw(choice, problem);
  } catch (const std::bad_alloc&) {
    problem = "The picture cannot be shown: memory ran short.";
  }
  if (!drawn) {
    const std::wstring body = platform::WideFromUtf8(problem);
    const std::wstring caption = platform::WideFromUtf8(dialog_texts::kErrorCaption);
    MessageBoxW(m_hWnd, body.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    return;
  }
  // Other lines are read from their top; another way of drawing the same
  // lines keeps the place.
  if (otherLines) {
    m_x = 0;
    m_y = 0;
  }
  UpdateMenu();
  // Must follow the change of position and picture: it sets the ranges for the new size and pulls
  // a kept position back inside. A position of 600 becomes 300 if the new picture is 700 high in a
  // client area of 400.
  UpdateScrollBars();
  // Painted before the next message is taken: what comes after the choice
  // (a save, another choice) finds it drawn.
  InvalidateRect(m_hWnd, nullptr, TRUE);
  UpdateWindow(m_hWnd);
}

// Needs a successful Draw first, since the bitmap and the window's size come from m_pixels. It
// returns true once the window has been shown and closed, however that came about; false means
// that no window was shown.
bool PreviewWindow::Run(HWND owner, const std::wstring& caption, std::string& problem) {
  if (!RegisterPreviewClass() || !MakeBitmap()) {
    problem = "The picture cannot be shown: " + platform::LastErrorText();
    return false;
  }
  HMENU menu = CreateMenu();
  const std::wstring saveText = platform::WideFromUtf8(dialog_texts::kSaveAsPng);
  if (menu != nullptr) AppendMenuW(menu, MF_STRING, kSaveCommand, saveText.c_str());
  // A menu that cannot be made does not stop the preview: the window then opens without it, and
  // UpdateMenu does nothing while m_viewMenu is null.
  m_viewMenu = menu != nullptr ? CreatePopupMenu() : nullptr;
  if (m_viewMenu != nullptr) {
    for (const auto& [command, text] : {std::pair{kScaleStripCommand, dialog_texts::kScaleStrip},
                                        std::pair{kScaleCommonCommand, dialog_texts::kScaleCommon},
                                        std::pair{0u, ""},
                                        std::pair{kPairCommand, dialog_texts::kPairInOne},
                                        std::pair{0u, ""},
                                        std::pair{kPreviousLinesCommand, dialog_texts::kPreviousLines},
                                        std::pair{kNextLinesCommand, dialog_texts::kNextLines}}) {
      const std::wstring wide = platform::WideFromUtf8(text);
      AppendMenuW(m_viewMenu, command == 0 ? MF_SEPARATOR : MF_STRING, command, wide.c_str());
    }
    const std::wstring viewText = platform::WideFromUtf8(dialog_texts::kPreviewView);
    // The menu bar owns the popup from here, and destroys it with itself.
    if (!AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(m_viewMenu), viewText.c_str())) {
      DestroyMenu(m_viewMenu);
      m_viewMenu = nullptr;
    }
    UpdateMenu();
  }
  // The picture's own size where the screen's work area has room, else the
  // work area: the window scrolls.
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL;
  // Room for the scroll bars is added by hand, because AdjustWindowRectEx does not count them even
  // when the style has them.
  RECT frame{0, 0, m_pixels.width + GetSystemMetrics(SM_CXVSCROLL), m_pixels.height + GetSystemMetrics(SM_CYHSCROLL)};
  AdjustWindowRectEx(&frame, style, menu != nullptr, 0);
  const int width = std::min<int>(frame.right - frame.left, work.right - work.left);
  const int height = std::min<int>(frame.bottom - frame.top, work.bottom - work.top);
  // Set before the window exists, since Close needs it to enable the owner again.
  m_owner = owner;
  m_hWnd = CreateWindowExW(0, kClassName, caption.c_str(), style, work.left, work.top, width, height, owner, menu,
                           GetModuleHandleW(nullptr), this);
  if (m_hWnd == nullptr) {
    problem = "The picture cannot be shown: " + platform::LastErrorText();
    // A window that was created destroys its menu bar with itself; without one the menu is still
    // ours, and the popup attached to it goes along.
    if (menu != nullptr) DestroyMenu(menu);
    return false;
  }
  // Modal: the dialog takes no input until the preview is closed.
  EnableWindow(owner, FALSE);
  ShowWindow(m_hWnd, SW_SHOWNORMAL);
  UpdateWindow(m_hWnd);
  MSG message;
  bool quit = false;
  // WindowProc clears m_hWnd at WM_NCDESTROY, and that ends the loop. Messages of all the thread's
  // windows are dispatched here, so the dialog still paints while it is disabled.
  while (m_hWnd != nullptr) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      quit = true;
      Close();
      break;
    }
    if (got == -1) {
      Close();
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The program's end, asked for meanwhile, is the dialog's to see.
  if (quit) PostQuitMessage(static_cast<int>(message.wParam));
  return true;
}

LRESULT CALLBACK PreviewWindow::WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* window = static_cast<PreviewWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    // Set here, not from CreateWindowExW's result, because messages sent during creation already
    // reach Handle, which uses m_hWnd.
    window->m_hWnd = hWnd;
  }
  auto* window = reinterpret_cast<PreviewWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
  // WM_GETMINMAXINFO can come before WM_NCCREATE, when no object is bound yet.
  if (window == nullptr) return DefWindowProcW(hWnd, message, wParam, lParam);
  const LRESULT result = window->Handle(message, wParam, lParam);
  // The last message a window gets. The handle is cleared only after Handle is done with it, as
  // DefWindowProcW is called with m_hWnd.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
    window->m_hWnd = nullptr;
  }
  return result;
}

LRESULT PreviewWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      UpdateScrollBars();
      return 0;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_VSCROLL:
      Scroll(SB_VERT, LOWORD(wParam));
      return 0;
    case WM_HSCROLL:
      Scroll(SB_HORZ, LOWORD(wParam));
      return 0;
    case WM_MOUSEWHEEL:
      // Turning the wheel away from the user gives a positive delta and moves up. Multiplying
      // before dividing keeps parts of a notch: a delta of 30 scrolls 30 * 120 / 120 = 30 pixels.
      ScrollTo(m_x, m_y - GET_WHEEL_DELTA_WPARAM(wParam) * kWheelStep / WHEEL_DELTA);
      return 0;
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_ESCAPE: Close(); return 0;
        // Keys are translated into scroll bar requests, so Scroll holds the step sizes for both;
        // the horizontal bar uses the same request numbers for left and right as the vertical one
        // for up and down.
        case VK_UP: Scroll(SB_VERT, SB_LINEUP); return 0;
        case VK_DOWN: Scroll(SB_VERT, SB_LINEDOWN); return 0;
        case VK_PRIOR: Scroll(SB_VERT, SB_PAGEUP); return 0;
        case VK_NEXT: Scroll(SB_VERT, SB_PAGEDOWN); return 0;
        case VK_HOME: Scroll(SB_VERT, SB_TOP); return 0;
        case VK_END: Scroll(SB_VERT, SB_BOTTOM); return 0;
        case VK_LEFT: Scroll(SB_HORZ, SB_LINEUP); return 0;
        case VK_RIGHT: Scroll(SB_HORZ, SB_LINEDOWN); return 0;
        default: break;
      }
      break;
    case WM_COMMAND:
      if (LOWORD(wParam) == kSaveCommand) {
        Save();
        return 0;
      }
      if (LOWORD(wParam) > kSaveCommand && LOWORD(wParam) <= kNextLinesCommand) {
        Choose(LOWORD(wParam));
        return 0;
      }
      break;
    case WM_CLOSE:
      Close();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

void PreviewWindow::Close() {
  // The dialog is enabled first, so that the system activates it, not
  // another program's window, as the preview goes.
  EnableWindow(m_owner, TRUE);
  // DestroyWindow sends WM_NCDESTROY before it returns, so m_hWnd is null afterwards and Run's
  // loop ends. The object itself lives on in ShowPicturePreview.
  if (m_hWnd != nullptr) DestroyWindow(m_hWnd);
}

void PreviewWindow::UpdateScrollBars() {
  RECT client;
  GetClientRect(m_hWnd, &client);
  for (const auto& [bar, size, page] : {std::tuple{SB_HORZ, m_pixels.width, client.right},
                                        std::tuple{SB_VERT, m_pixels.height, client.bottom}}) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nPos = bar == SB_HORZ ? m_x : m_y;
    info.nMin = 0;
    // The range counts pixels from 0, and the system lets the thumb go up to nMax - nPage + 1. For
    // a height of 1000 and a client height of 400 that is 999 - 400 + 1 = 600, the same limit
    // ScrollTo sets. A page as large as the picture hides the bar.
    info.nMax = size - 1;
    info.nPage = static_cast<UINT>(std::max<LONG>(page, 0));
    SetScrollInfo(m_hWnd, bar, &info, TRUE);
  }
  // A window made larger lowers the furthest position; this moves the picture back if it now lies
  // beyond it.
  ScrollTo(m_x, m_y);
}

// The one place that moves the picture once it is shown, apart from the return to the top in
// Choose. Any position may be asked for: it is clamped to the picture, and to 0 when the picture
// fits the client area.
void PreviewWindow::ScrollTo(int x, int y) {
  RECT client;
  GetClientRect(m_hWnd, &client);
  x = std::clamp(x, 0, std::max(0, m_pixels.width - static_cast<int>(client.right)));
  y = std::clamp(y, 0, std::max(0, m_pixels.height - static_cast<int>(client.bottom)));
  if (x == m_x && y == m_y) return;
  // Shifts what is on the screen by the old position minus the new one and invalidates only the
  // strip uncovered. It needs the old m_x and m_y, so they change after it; the strip is painted
  // later, with the new ones.
  ScrollWindowEx(m_hWnd, m_x - x, m_y - y, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
  m_x = x;
  m_y = y;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_POS;
  info.nPos = m_x;
  SetScrollInfo(m_hWnd, SB_HORZ, &info, TRUE);
  info.nPos = m_y;
  SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

void PreviewWindow::Scroll(int bar, UINT request) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  GetScrollInfo(m_hWnd, bar, &info);
  int position = info.nPos;
  switch (request) {
    case SB_LINEUP: position -= kLineStep; break;
    case SB_LINEDOWN: position += kLineStep; break;
    case SB_PAGEUP: position -= static_cast<int>(info.nPage); break;
    case SB_PAGEDOWN: position += static_cast<int>(info.nPage); break;
    case SB_THUMBTRACK:
    // The position comes from GetScrollInfo because the message itself carries only 16 bits, too
    // few for a picture higher than 65535 pixels.
    case SB_THUMBPOSITION: position = info.nTrackPos; break;
    case SB_TOP: position = 0; break;
    // Beyond the last valid position, but ScrollTo clamps it.
    case SB_BOTTOM: position = info.nMax; break;
    default: return;
  }
  if (bar == SB_HORZ) {
    ScrollTo(position, m_y);
  } else {
    ScrollTo(m_x, position);
  }
}

void PreviewWindow::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(m_hWnd, &paint);
  HDC source = CreateCompatibleDC(dc);
  if (source != nullptr) {
    const HGDIOBJ old = SelectObject(source, m_bitmap);
    // Past the picture (a shorter one drawn since, a window made larger),
    // white, as the picture's paper.
    const RECT& r = paint.rcPaint;
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Cuts the area to paint where the picture ends. With a width of 1000 scrolled by 300, the
    // picture reaches client column 700; an area up to 900 is copied to 700 and stays white from
    // there.
    const int right = std::min<int>(r.right, m_pixels.width - m_x);
    const int bottom = std::min<int>(r.bottom, m_pixels.height - m_y);
    if (right > r.left && bottom > r.top) {
      BitBlt(dc, r.left, r.top, right - r.left, bottom - r.top, source, r.left + m_x, r.top + m_y, SRCCOPY);
    }
    // The bitmap must be out of the device context before MakeBitmap or the destructor can delete
    // it.
    SelectObject(source, old);
    DeleteDC(source);
  }
  EndPaint(m_hWnd, &paint);
}

// Uses default settings, so the name does not depend on what the menu chose. With two files, a
// name ending in _H.png loses the channel: x_H.png becomes x.png.
std::string PreviewWindow::SuggestedName() const {
  PlotSettings settings;
  std::string name = std::string(LeafOf(PictureNameFor(m_orgPaths[0], settings)));
  // Both channels of a DBT file: the picture is the file's, not its H
  // channel's.
  constexpr std::string_view kChannelH = "_H.png";
  if (m_orgPaths.size() > 1 && EndsWithIgnoringAsciiCase(name, kChannelH)) {
    name = name.substr(0, name.size() - kChannelH.size()) + ".png";
  }
  return name;
}

// Writes the picture as shown, without reading the ORG files again for a new drawing. The path
// buffer goes in with the suggested name and comes back with the chosen path; the dialog starts in
// the first ORG file's folder. A cancelled dialog writes nothing.
void PreviewWindow::Save() {
  std::vector<wchar_t> path(kLongestPath, L'\0');
  const std::wstring suggested = platform::WideFromUtf8(SuggestedName());
  std::copy(suggested.begin(), suggested.end(), path.begin());
  const std::string& first = m_orgPaths[0];
  const std::wstring folder = platform::WidePath(first.substr(0, LeafStart(first)));
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = m_hWnd;
  ofn.lpstrFilter = L"PNG (*.png)\0*.png\0";
  ofn.lpstrFile = path.data();
  ofn.nMaxFile = kLongestPath;
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ofn.lpstrDefExt = L"png";
  const std::wstring title = platform::WideFromUtf8(dialog_texts::kSavePngTitle);
  ofn.lpstrTitle = title.c_str();
  // A file there is replaced only once the user says so.
  ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&ofn)) return;
  CollectingReporter reporter;
  if (SavePicturePng(platform::Utf8FromWide(path.data()), m_pixels, m_orgPaths[0], reporter)) return;
  const std::wstring body = platform::WideFromUtf8(reporter.text);
  const std::wstring caption = platform::WideFromUtf8(dialog_texts::kErrorCaption);
  MessageBoxW(m_hWnd, body.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

// The pictures one above the other, on white where one is narrower.
RasterPicture Stacked(std::vector<RasterPicture>& pictures) {
  // Moves the only picture out instead of copying its pixels, which is why the parameter is not
  // const.
  if (pictures.size() == 1) return std::move(pictures[0]);
  RasterPicture all;
  for (const RasterPicture& p : pictures) {
    all.width = std::max(all.width, p.width);
    all.height += p.height;
  }
  all.pixels.assign(static_cast<size_t>(all.width) * static_cast<size_t>(all.height), 0xFFFFFF);
  // Runs on across the pictures: 800 x 300 above 600 x 200 gives 800 x 500, the second picture
  // starts at row 300, and its columns from 600 on keep the white fill.
  size_t row = 0;
  for (const RasterPicture& p : pictures) {
    for (int y = 0; y < p.height; ++y, ++row) {
      std::copy_n(p.pixels.begin() + static_cast<ptrdiff_t>(y) * p.width, p.width,
                  all.pixels.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(all.width)));
    }
  }
  return all;
}

}  // namespace

// Draws with the default choice before running the window, so a drawing error leaves through
// `problem` with nothing on the screen. The window object lives on this stack frame for as long as
// Run's loop uses it.
bool ShowPicturePreview(HWND owner, const std::vector<std::string>& orgPaths, std::string& problem) {
  try {
    std::string caption;
    for (const std::string& path : orgPaths) caption += (caption.empty() ? "" : ", ") + std::string(LeafOf(path));
    PreviewWindow window(orgPaths);
    if (!window.Draw(PreviewChoice{}, problem)) return false;
    return window.Run(owner, platform::WideFromUtf8(caption), problem);
  } catch (const std::bad_alloc&) {
    problem = "The picture cannot be shown: memory ran short.";
    return false;
  }
}
