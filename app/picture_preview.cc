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
constexpr UINT kSaveCommand = 100;
// Steps of the scroll bars: an arrow scrolls by this much, the wheel by
// this much a notch.
constexpr int kLineStep = 40;
constexpr int kWheelStep = 3 * kLineStep;
// The longest path the save dialog takes, with the long path prefix.
constexpr DWORD kLongestPath = 32768;

// The problems of drawing or saving, in the order they came.
struct CollectingReporter : IConversionReporter {
  void ShowSystemError(const std::string& path, const std::string& text) override { Add(path + ": " + text); }
  void ReportProblem(const std::string& path, const std::string& message) override { Add(path + ": " + message); }
  // A malformed line is told in the picture's heading too.
  void Warning(const std::string&, const std::string&) override {}
  void Add(const std::string& line) { text += (text.empty() ? "" : "\n") + line; }
  std::string text;
};

class PreviewWindow {
 public:
  PreviewWindow(std::vector<std::string> orgPaths, RasterPicture pixels)
      : m_orgPaths(std::move(orgPaths)), m_pixels(std::move(pixels)) {}
  ~PreviewWindow() {
    if (m_bitmap != nullptr) DeleteObject(m_bitmap);
  }
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;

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
  std::string SuggestedName() const;

  std::vector<std::string> m_orgPaths;
  RasterPicture m_pixels;
  HBITMAP m_bitmap = nullptr;
  HWND m_hWnd = nullptr;
  HWND m_owner = nullptr;
  int m_x = 0;  // the picture's point at the client area's top left
  int m_y = 0;
};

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

bool PreviewWindow::MakeBitmap() {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = m_pixels.width;
  info.bmiHeader.biHeight = -m_pixels.height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (m_bitmap == nullptr) return false;
  // 0x00RRGGBB words are what a 32-bit DIB holds.
  std::memcpy(bits, m_pixels.pixels.data(), m_pixels.pixels.size() * sizeof(uint32_t));
  return true;
}

bool PreviewWindow::Run(HWND owner, const std::wstring& caption, std::string& problem) {
  if (!RegisterPreviewClass() || !MakeBitmap()) {
    problem = "The picture cannot be shown: " + platform::LastErrorText();
    return false;
  }
  HMENU menu = CreateMenu();
  const std::wstring saveText = platform::WideFromUtf8(dialog_texts::kSaveAsPng);
  if (menu != nullptr) AppendMenuW(menu, MF_STRING, kSaveCommand, saveText.c_str());
  // The picture's own size where the screen's work area has room, else the
  // work area: the window scrolls.
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL;
  RECT frame{0, 0, m_pixels.width + GetSystemMetrics(SM_CXVSCROLL), m_pixels.height + GetSystemMetrics(SM_CYHSCROLL)};
  AdjustWindowRectEx(&frame, style, menu != nullptr, 0);
  const int width = std::min<int>(frame.right - frame.left, work.right - work.left);
  const int height = std::min<int>(frame.bottom - frame.top, work.bottom - work.top);
  m_owner = owner;
  m_hWnd = CreateWindowExW(0, kClassName, caption.c_str(), style, work.left, work.top, width, height, owner, menu,
                           GetModuleHandleW(nullptr), this);
  if (m_hWnd == nullptr) {
    problem = "The picture cannot be shown: " + platform::LastErrorText();
    if (menu != nullptr) DestroyMenu(menu);
    return false;
  }
  // Modal: the dialog takes no input until the preview is closed.
  EnableWindow(owner, FALSE);
  ShowWindow(m_hWnd, SW_SHOWNORMAL);
  UpdateWindow(m_hWnd);
  MSG message;
  bool quit = false;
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
    window->m_hWnd = hWnd;
  }
  auto* window = reinterpret_cast<PreviewWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
  if (window == nullptr) return DefWindowProcW(hWnd, message, wParam, lParam);
  const LRESULT result = window->Handle(message, wParam, lParam);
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
      ScrollTo(m_x, m_y - GET_WHEEL_DELTA_WPARAM(wParam) * kWheelStep / WHEEL_DELTA);
      return 0;
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_ESCAPE: Close(); return 0;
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
  if (m_hWnd != nullptr) DestroyWindow(m_hWnd);
}

void PreviewWindow::UpdateScrollBars() {
  RECT client;
  GetClientRect(m_hWnd, &client);
  for (const auto& [bar, size, page] : {std::tuple{SB_HORZ, m_pixels.width, client.right},
                                        std::tuple{SB_VERT, m_pixels.height, client.bottom}}) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    info.nMax = size - 1;
    info.nPage = static_cast<UINT>(std::max<LONG>(page, 0));
    SetScrollInfo(m_hWnd, bar, &info, TRUE);
  }
  ScrollTo(m_x, m_y);
}

void PreviewWindow::ScrollTo(int x, int y) {
  RECT client;
  GetClientRect(m_hWnd, &client);
  x = std::clamp(x, 0, std::max(0, m_pixels.width - static_cast<int>(client.right)));
  y = std::clamp(y, 0, std::max(0, m_pixels.height - static_cast<int>(client.bottom)));
  if (x == m_x && y == m_y) return;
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
    case SB_THUMBPOSITION: position = info.nTrackPos; break;
    case SB_TOP: position = 0; break;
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
    const RECT& r = paint.rcPaint;
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, source, r.left + m_x, r.top + m_y, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
  }
  EndPaint(m_hWnd, &paint);
}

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
  if (pictures.size() == 1) return std::move(pictures[0]);
  RasterPicture all;
  for (const RasterPicture& p : pictures) {
    all.width = std::max(all.width, p.width);
    all.height += p.height;
  }
  all.pixels.assign(static_cast<size_t>(all.width) * static_cast<size_t>(all.height), 0xFFFFFF);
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

bool ShowPicturePreview(HWND owner, const std::vector<std::string>& orgPaths, std::string& problem) {
  try {
    CollectingReporter reporter;
    std::vector<RasterPicture> pictures;
    std::string caption;
    OrgPlotter plotter;
    for (const std::string& path : orgPaths) {
      RasterPicture pixels;
      if (!plotter.DrawPixels(path, reporter, pixels)) {
        problem = reporter.text;
        return false;
      }
      pictures.push_back(std::move(pixels));
      caption += (caption.empty() ? "" : ", ") + std::string(LeafOf(path));
    }
    if (pictures.empty()) {
      problem = "no ORG file to show";
      return false;
    }
    PreviewWindow window(orgPaths, Stacked(pictures));
    return window.Run(owner, platform::WideFromUtf8(caption), problem);
  } catch (const std::bad_alloc&) {
    problem = "The picture cannot be shown: memory ran short.";
    return false;
  }
}
