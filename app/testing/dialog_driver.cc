// dialog_driver.exe: reads and steers Tessival.exe's windows for the test
// that drives the dialog under Wine (harness/dialog_test.sh), and describes
// the resources of a built executable. One command per run:
//
//   wait TITLE MS            a visible window titled TITLE appears (exit 1: not within MS)
//   wait-gone TITLE MS       no window titled TITLE is left
//   wait-event NAME MS       the named event is set (exit 1: not within MS);
//                            Tessival.exe sets TESSIVAL_TEST_BATCH_END_EVENT's
//                            at the end of each export
//   answers TITLE            the window's thread answers a message within
//                            30 s (it has painted what it showed)
//   state TITLE              the dialog's buttons and rows: "import enabled",
//                            "export disabled", then "row TEXT" per row
//   center TITLE ID          screen position of the middle of control ID: "X Y"
//   geometry TITLE           the window's place on the screen: "WxH+X+Y"
//   client-geometry TITLE    the place of its client area, the same way
//   row-center TITLE N       screen position of the middle of the list's row N
//   menu-bar-start TITLE N   screen position N pixels into the window's menu
//                            bar, on its first item
//   menu-center MS           screen position of the middle of the open popup
//                            menu, once there is one (exit 1: not within MS)
//   set-text TITLE ID TEXT   puts TEXT into control ID (a combo box: its edit)
//   controls TITLE           every control: "ID CLASS TEXT"
//   resources EXE            dialog 102, icon group 128 and the version
//                            resource of EXE, one fact a line
//
// Texts in and out are UTF-8. Exit 2: no such window or control, or the
// window did not answer (it is busy).
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32_text.h"

namespace {

using platform::Utf8FromWide;
using platform::WideFromUtf8;

// A window that does not answer within this long is busy (a batch holds
// the dialog's thread).
constexpr UINT kAnswerMs = 5000;
// How long `answers` gives the window's thread to come back to its
// messages: a picture being saved or drawn again keeps it a few seconds on
// a loaded machine, and Wine takes a thread that long away as hung.
constexpr UINT kComesBackMs = 30000;
// The pause between two looks in Wait, so a change can be noticed about this much late.
constexpr DWORD kPollMs = 50;
constexpr int kExitTimedOut = 1;
constexpr int kExitNoWindow = 2;
// Given by Crashed, which tells a crash from a timeout (1) and from a missing window (2).
constexpr int kExitCrashed = 3;
// Dialog 102 and icon group 128, in Chinese (PRC).
constexpr WORD kDialogId = 102;
constexpr WORD kIconGroupId = 128;
// Comes to 0x0804: the sublanguage 2 shifted left by ten bits, plus the primary language 4.
// DescribeDialog prints it as fixed text.
constexpr WORD kChinesePrc = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);

void Print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

// Ten characters and the NUL fit the buffer for every 32-bit value.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// A window that exists but is hidden counts as absent: Wait keeps waiting for it to show, and
// takes hiding for being gone.
HWND FindTitled(const std::wstring& title) {
  HWND window = FindWindowW(nullptr, title.c_str());
  return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

// Sends a message with a time limit. The return value says whether the window answered at all, so
// a result of 0 is not mistaken for silence; on false `result` keeps its old value.
// SMTO_ABORTIFHUNG gives up before kAnswerMs when the system already holds the window for hung.
bool Answer(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  DWORD_PTR value = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kAnswerMs, &value)) return false;
  result = static_cast<LRESULT>(value);
  return true;
}

bool TextOf(HWND window, std::string& text) {
  LRESULT length = 0;
  if (!Answer(window, WM_GETTEXTLENGTH, 0, 0, length)) return false;
  // WM_GETTEXTLENGTH leaves out the NUL, while the size given to WM_GETTEXT includes it: "OK" has
  // length 2, needs 3 characters, and 2 are reported as copied.
  std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
  LRESULT got = 0;
  if (!Answer(window, WM_GETTEXT, wide.size(), reinterpret_cast<LPARAM>(wide.data()), got)) return false;
  // The length asked for first may be more than what was copied, so the count copied decides.
  wide.resize(static_cast<size_t>(got));
  text = Utf8FromWide(wide);
  return true;
}

int Wait(const std::wstring& title, DWORD ms, bool gone) {
  const DWORD start = GetTickCount();
  for (;;) {
    // One comparison serves both commands: with `gone` false it holds when a window is found, with
    // `gone` true when none is.
    if ((FindTitled(title) == nullptr) == gone) return 0;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32. The test follows the look, so even MS 0 looks at least once.
    if (GetTickCount() - start > ms) return kExitTimedOut;
    Sleep(kPollMs);
  }
}

// Made here if the program has not made it yet: whichever comes first
// makes it, and a set event stays set.
int WaitForEvent(const std::wstring& name, DWORD ms) {
  // Resetting as this wait takes it (whichever side made it first), so that
  // each wait is for the next export's end.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
  if (event == nullptr) return kExitNoWindow;
  const DWORD waited = WaitForSingleObject(event, ms);
  CloseHandle(event);
  return waited == WAIT_OBJECT_0 ? 0 : kExitTimedOut;
}

int State(HWND dialog) {
  // 1003 is IDC_INPUT_LIST and 1006 below is IDC_IMPORT. A window without the list is not the main
  // dialog, hence exit 2 before anything is printed.
  HWND list = GetDlgItem(dialog, 1003);
  if (list == nullptr) return kExitNoWindow;
  // IsWindowEnabled does not need the dialog's thread to answer, so the three button lines come
  // out even when the dialog is busy; the count below then gives exit 2.
  Print(std::string("import ") + (IsWindowEnabled(GetDlgItem(dialog, 1006)) ? "enabled" : "disabled"));
  Print(std::string("export ") + (IsWindowEnabled(GetDlgItem(dialog, IDOK)) ? "enabled" : "disabled"));
  Print(std::string("exit ") + (IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)) ? "enabled" : "disabled"));
  LRESULT count = 0;
  if (!Answer(list, LB_GETCOUNT, 0, 0, count)) return kExitNoWindow;
  for (LRESULT i = 0; i < count; ++i) {
    LRESULT length = 0;
    // The list can be emptied between two messages, as RefreshControls does while a batch runs.
    // LB_ERR is -1, so a row that has gone ends the reading with exit 2.
    if (!Answer(list, LB_GETTEXTLEN, i, 0, length) || length < 0) return kExitNoWindow;
    std::wstring row(static_cast<size_t>(length) + 1, L'\0');
    LRESULT got = 0;
    if (!Answer(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(row.data()), got) || got < 0) return kExitNoWindow;
    row.resize(static_cast<size_t>(got));
    Print("row " + Utf8FromWide(row));
  }
  return 0;
}

// Called by EnumChildWindows for every descendant, not only direct children, so the edit inside a
// combo box gets its own line. Returning TRUE keeps the enumeration going.
BOOL CALLBACK ListControl(HWND control, LPARAM) {
  wchar_t className[64] = L"";
  GetClassNameW(control, className, 64);
  std::string text;
  // The result is not needed: a control that does not answer leaves the text empty and is still
  // listed.
  TextOf(control, text);
  Print(std::to_string(GetDlgCtrlID(control)) + " " + Utf8FromWide(className) + " " + text);
  return TRUE;
}

// --- resources ---------------------------------------------------------

class CReader {
 public:
  // Reads the fields of a resource in sequence. The bytes are not copied, so they must outlive the
  // reader. A read past the end gives zero and clears m_ok for good, which lets callers read a run
  // of fields and ask Ok once.
  CReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool Ok() const { return m_ok; }
  size_t Offset() const { return m_offset; }
  // Rounds up, counting from the start of the data: with n = 4, offset 30 becomes 32 and 32 stays.
  // Like Seek, it may go past the end; the next read notices.
  void AlignTo(size_t n) { m_offset = (m_offset + n - 1) / n * n; }
  void Seek(size_t offset) { m_offset = offset; }
  uint16_t Word() {
    uint16_t value = 0;
    Take(&value, sizeof value);
    return value;
  }
  uint32_t Dword() {
    uint32_t value = 0;
    Take(&value, sizeof value);
    return value;
  }
  uint8_t Byte() {
    uint8_t value = 0;
    Take(&value, sizeof value);
    return value;
  }
  std::string WideText() {
    std::wstring text;
    // Past the end Word gives 0, the same as the closing NUL, so the loop ends on cut data too.
    while (m_ok) {
      const wchar_t c = static_cast<wchar_t>(Word());
      if (c == 0) break;
      text.push_back(c);
    }
    return Utf8FromWide(text);
  }
  // A menu, class or title field: empty, an ordinal (0xFFFF, id) or a text.
  std::string NameOrOrdinal() {
    const uint16_t first = Word();
    if (first == 0) return "";
    if (first == 0xFFFF) return "#" + std::to_string(Word());
    // The word was the first letter of a text, so it is given back for WideText to read again. A
    // failed read returned 0 and left above, so the offset is at least 2 here.
    m_offset -= sizeof first;
    return WideText();
  }

 private:
  void Take(void* out, size_t n) {
    // All or nothing: a field that does not fit leaves both `out` and the offset alone, which is
    // why the callers start from zero.
    if (m_offset + n > m_size) {
      m_ok = false;
      return;
    }
    std::memcpy(out, m_data + m_offset, n);
    m_offset += n;
  }
  const uint8_t* m_data;
  size_t m_size;
  size_t m_offset = 0;
  bool m_ok = true;
};

// `bit` may hold several bits, as WS_CAPTION does; Styles names a flag only when all of them are
// set.
struct Flag {
  uint32_t bit;
  const char* name;
};

// The styles named in the description; other bits show in hex.
std::string Styles(uint32_t style, const std::vector<Flag>& flags) {
  std::string names;
  for (const Flag& flag : flags) {
    if ((style & flag.bit) == flag.bit && flag.bit != 0) {
      names += std::string(names.empty() ? "" : "|") + flag.name;
      // Named bits are taken out, so the order of a table matters. WS_CAPTION includes the bit of
      // WS_BORDER and stands before it: 0x80C80000 gives WS_POPUP|WS_CAPTION|WS_SYSMENU, with no
      // WS_BORDER.
      style &= ~flag.bit;
    }
  }
  if (style != 0) names += std::string(names.empty() ? "" : "|") + Hex(style);
  return names.empty() ? "0" : names;
}

const std::vector<Flag> kWindowStyles = {
    {WS_POPUP, "WS_POPUP"},       {WS_CHILD, "WS_CHILD"},           {WS_VISIBLE, "WS_VISIBLE"},
    {WS_DISABLED, "WS_DISABLED"}, {WS_CAPTION, "WS_CAPTION"},       {WS_BORDER, "WS_BORDER"},
    {WS_SYSMENU, "WS_SYSMENU"},   {WS_THICKFRAME, "WS_THICKFRAME"}, {WS_VSCROLL, "WS_VSCROLL"},
    {WS_HSCROLL, "WS_HSCROLL"},   {WS_TABSTOP, "WS_TABSTOP"},       {WS_GROUP, "WS_GROUP"},
};
// DS_SHELLFONT needs no entry: it is DS_SETFONT and DS_FIXEDSYS together (0x40 + 0x08) and shows
// as both.
const std::vector<Flag> kDialogStyles = {
    {DS_MODALFRAME, "DS_MODALFRAME"}, {DS_SETFONT, "DS_SETFONT"},         {DS_FIXEDSYS, "DS_FIXEDSYS"},
    {DS_CENTER, "DS_CENTER"},         {DS_SYSMODAL, "DS_SYSMODAL"},       {DS_3DLOOK, "DS_3DLOOK"},
    {DS_CONTROL, "DS_CONTROL"},       {DS_ABSALIGN, "DS_ABSALIGN"},
};
// A plain push button is type 0 and has no bit to name; the default one is type 1.
const std::vector<Flag> kButtonStyles = {{BS_DEFPUSHBUTTON, "BS_DEFPUSHBUTTON"}};
const std::vector<Flag> kListBoxStyles = {
    {LBS_NOTIFY, "LBS_NOTIFY"},
    {LBS_SORT, "LBS_SORT"},
    {LBS_NOINTEGRALHEIGHT, "LBS_NOINTEGRALHEIGHT"},
    {LBS_MULTIPLESEL, "LBS_MULTIPLESEL"},
    {LBS_OWNERDRAWFIXED, "LBS_OWNERDRAWFIXED"},
    {LBS_HASSTRINGS, "LBS_HASSTRINGS"},
    {LBS_EXTENDEDSEL, "LBS_EXTENDEDSEL"},
};
const std::vector<Flag> kExtendedStyles = {
    {WS_EX_APPWINDOW, "WS_EX_APPWINDOW"},
    {WS_EX_TOOLWINDOW, "WS_EX_TOOLWINDOW"},
    {WS_EX_TOPMOST, "WS_EX_TOPMOST"},
    {WS_EX_CONTROLPARENT, "WS_EX_CONTROLPARENT"},
};

// The first table is taken by value, so the constant ones stay as they are. Its flags come first
// and are matched first.
std::vector<Flag> Join(std::vector<Flag> a, const std::vector<Flag>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// On success `data` points into the loaded module and is good until Resources frees it; there is
// nothing to release here.
bool Resource(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, const uint8_t*& data, size_t& size) {
  HRSRC found = FindResourceExW(module, type, name, language);
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(module, found);
  if (loaded == nullptr) return false;
  data = static_cast<const uint8_t*>(LockResource(loaded));
  size = SizeofResource(module, found);
  return data != nullptr;
}

// Classes given as ordinals in a template.
std::string ClassName(const std::string& name) {
  // 128 and 131 are the system's ordinals for these two classes, which NameOrOrdinal turns into
  // "#128" and "#131". Window class names ignore case, so the comparison does too.
  if (name == "#128" || lstrcmpiA(name.c_str(), "Button") == 0) return "Button";
  if (name == "#131" || lstrcmpiA(name.c_str(), "ListBox") == 0) return "ListBox";
  return name;
}

// False means only that the resource was not found, which Resources reports as missing. A template
// of another form or one cut short is described as such and returns true.
bool DescribeDialog(HMODULE module) {
  const uint8_t* data;
  size_t size;
  if (!Resource(module, RT_DIALOG, MAKEINTRESOURCEW(kDialogId), kChinesePrc, data, size)) return false;
  CReader in(data, size);
  const uint16_t version = in.Word();
  const uint16_t signature = in.Word();
  // An extended template starts with these two words; the older form starts with its style, so
  // none of the offsets below would fit it.
  if (version != 1 || signature != 0xFFFF) {
    Print("dialog 102: not an extended template");
    return true;
  }
  // Fields must be read in the template's order, even those not printed, because each read moves
  // the offset to the next.
  in.Dword();  // help id
  const uint32_t exStyle = in.Dword();
  const uint32_t style = in.Dword();
  const uint16_t count = in.Word();
  // Positions are signed 16-bit values: 0xFFFF is -1, not 65535.
  const int16_t x = static_cast<int16_t>(in.Word()), y = static_cast<int16_t>(in.Word());
  const int16_t cx = static_cast<int16_t>(in.Word()), cy = static_cast<int16_t>(in.Word());
  const std::string menu = in.NameOrOrdinal();
  const std::string windowClass = in.NameOrOrdinal();
  const std::string title = in.WideText();
  Print("dialog 102 language 0804 at " + std::to_string(x) + "," + std::to_string(y) + " size " +
        std::to_string(cx) + "x" + std::to_string(cy));
  Print("dialog style " + Styles(style, Join(kWindowStyles, kDialogStyles)));
  Print("dialog extended style " + Styles(exStyle, kExtendedStyles));
  Print("dialog caption " + title + (menu.empty() ? "" : " menu " + menu) +
        (windowClass.empty() ? "" : " class " + windowClass));
  // The font fields are present only when the style says so. Reading them without it would shift
  // every control after them.
  if (style & (DS_SETFONT | DS_SHELLFONT)) {
    const uint16_t points = in.Word();
    in.Word();  // weight
    in.Byte();  // italic
    in.Byte();  // character set
    Print("dialog font " + std::to_string(points) + " " + in.WideText());
  }
  // The count comes from the data, so Ok stops the loop once the data ends instead of printing up
  // to 65535 empty controls.
  for (uint16_t i = 0; i < count && in.Ok(); ++i) {
    // Each control starts on a four-byte boundary, while the texts before it can end on any even
    // offset.
    in.AlignTo(4);
    in.Dword();  // help id
    const uint32_t controlExStyle = in.Dword();
    const uint32_t controlStyle = in.Dword();
    const int16_t ix = static_cast<int16_t>(in.Word()), iy = static_cast<int16_t>(in.Word());
    const int16_t icx = static_cast<int16_t>(in.Word()), icy = static_cast<int16_t>(in.Word());
    const uint32_t id = in.Dword();
    const std::string controlClass = ClassName(in.NameOrOrdinal());
    const std::string text = in.NameOrOrdinal();
    const uint16_t extra = in.Word();
    // Creation data follows the control, `extra` bytes long; it is stepped over to reach the next
    // one.
    in.Seek(in.Offset() + extra);
    // The low 16 style bits belong to the control's class: 1 is LBS_NOTIFY for a list box and
    // BS_DEFPUSHBUTTON for a button.
    const auto& own = controlClass == "ListBox" ? kListBoxStyles : kButtonStyles;
    Print("control " + std::to_string(i + 1) + " id " + std::to_string(id) + " " + controlClass + " \"" + text +
          "\" at " + std::to_string(ix) + "," + std::to_string(iy) + " size " + std::to_string(icx) + "x" +
          std::to_string(icy) + " style " + Styles(controlStyle, Join(kWindowStyles, own)) +
          (controlExStyle ? " extended " + Hex(controlExStyle) : ""));
  }
  if (!in.Ok()) Print("dialog 102: cut short");
  return true;
}

// Lists the entries of the icon group and looks up the image each one names. False both when the
// group is not found and when its data ends early.
bool DescribeIcons(HMODULE module) {
  const uint8_t* data;
  size_t size;
  if (!Resource(module, RT_GROUP_ICON, MAKEINTRESOURCEW(kIconGroupId), kChinesePrc, data, size)) return false;
  CReader in(data, size);
  in.Word();
  in.Word();
  const uint16_t count = in.Word();
  for (uint16_t i = 0; i < count && in.Ok(); ++i) {
    const unsigned width = in.Byte(), height = in.Byte();
    in.Byte();  // colours
    in.Byte();
    in.Word();  // planes
    const unsigned bits = in.Word();
    in.Dword();  // bytes
    // The group holds no pixels: this id names the RT_ICON resource that does.
    const uint16_t id = in.Word();
    const uint8_t* image;
    size_t imageSize;
    std::string form = "missing";
    if (Resource(module, RT_ICON, MAKEINTRESOURCEW(id), kChinesePrc, image, imageSize)) {
      static const uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
      // An image starts either with the PNG signature or with a bitmap header. The size is tested
      // first, so a tiny resource is not read past its end.
      form = imageSize >= 4 && std::memcmp(image, kPng, 4) == 0 ? "png" : "bitmap";
    }
    // The size fields are one byte each, so 256 is stored as 0.
    Print("icon " + std::to_string(width == 0 ? 256 : width) + "x" + std::to_string(height == 0 ? 256 : height) +
          " " + std::to_string(bits) + "-bit " + form);
  }
  return in.Ok();
}

bool DescribeVersion(HMODULE module) {
  const uint8_t* data;
  size_t size;
  if (!Resource(module, RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO), kChinesePrc, data, size)) return false;
  // VerQueryValue wants a writable copy.
  std::vector<uint8_t> copy(data, data + size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(copy.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) return false;
  auto dotted = [](DWORD ms, DWORD ls) {
    return std::to_string(HIWORD(ms)) + "." + std::to_string(LOWORD(ms)) + "." + std::to_string(HIWORD(ls)) + "." +
           std::to_string(LOWORD(ls));
  };
  Print("version file " + dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS) + " product " +
        dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
  // The translation block is an array of these four-byte pairs, and `length` counts bytes: 8 means
  // two translations.
  struct Translation {
    WORD language;
    WORD codePage;
  }* translations = nullptr;
  if (!VerQueryValueW(copy.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length))
    return false;
  for (UINT i = 0; i < length / sizeof *translations; ++i) {
    char block[16];
    // String blocks are named by eight hex digits, language then code page: 0x0804 with 1200 gives
    // "080404b0".
    std::snprintf(block, sizeof block, "%04x%04x", translations[i].language, translations[i].codePage);
    Print("version translation " + std::string(block) + " code page " + std::to_string(translations[i].codePage));
    for (const wchar_t* key : {L"OriginalFilename", L"FileVersion", L"ProductVersion"}) {
      const std::wstring path = L"\\StringFileInfo\\" + WideFromUtf8(block) + L"\\" + key;
      wchar_t* value = nullptr;
      UINT chars = 0;
      // The value points into `copy`, so nothing needs freeing. A string the block lacks is passed
      // over without a line.
      if (VerQueryValueW(copy.data(), path.c_str(), reinterpret_cast<void**>(&value), &chars))
        Print("version " + Utf8FromWide(key) + " " + Utf8FromWide(value));
    }
  }
  return true;
}

bool DescribeManifest(HMODULE module) {
  // Id 1 is where an executable keeps the manifest for its process. No language is given here,
  // unlike for the other resources.
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
  if (found == nullptr) return false;
  const char* text = static_cast<const char*>(LockResource(LoadResource(module, found)));
  // The resource has no closing NUL, so the length must come from its size.
  const std::string manifest(text, SizeofResource(module, found));
  // A plain text search, not XML parsing: the same setting written with other quotes or spacing
  // would show as "lacks".
  for (const char* fact : {"level=\"asInvoker\"", ">UTF-8</activeCodePage>", "Microsoft.Windows.Common-Controls"})
    Print(std::string("manifest ") + (manifest.find(fact) != std::string::npos ? "has " : "lacks ") + fact);
  return true;
}

int Resources(const std::wstring& exe) {
  // Mapped as data only, so none of the executable's code runs and its imports are not loaded.
  HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return kExitNoWindow;
  // A missing part is itself a fact to print, so the command goes on and still exits 0.
  if (!DescribeDialog(module)) Print("dialog 102 missing");
  if (!DescribeIcons(module)) Print("icon group 128 missing");
  if (!DescribeVersion(module)) Print("version missing");
  if (!DescribeManifest(module)) Print("manifest missing");
  // The pointers from Resource end here; the functions above have printed what they needed by now.
  FreeLibrary(module);
  return 0;
}

// ExitProcess does not return, so the filter gives no value.
LONG WINAPI Crashed(EXCEPTION_POINTERS*) {
  // Wine's own debugger would end the process with status 0.
  ExitProcess(kExitCrashed);
}

int Usage() {
  std::fputs("usage: dialog_driver wait|wait-gone|wait-event|answers|state|center|geometry|client-geometry|"
             "row-center|menu-center|menu-bar-start|set-text|controls|resources ...\n",
             stderr);
  return kExitNoWindow;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetUnhandledExceptionFilter(Crashed);
  // Lines end in '\n' alone, as the shell that reads them expects.
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc < 3) return Usage();
  const std::wstring command = argv[1];
  const std::wstring title = argv[2];
  if (command == L"resources") return Resources(title);
  if (command == L"wait" || command == L"wait-gone") {
    if (argc < 4) return Usage();
    return Wait(title, static_cast<DWORD>(_wtoi(argv[3])), command == L"wait-gone");
  }
  if (command == L"menu-center") {
    // The menu a right click opened: a window of the system's menu class,
    // waited for as `wait` waits for a title.
    const DWORD ms = static_cast<DWORD>(_wtoi(argv[2]));
    const DWORD start = GetTickCount();
    for (;;) {
      HWND menu = FindWindowW(L"#32768", nullptr);
      if (menu != nullptr && IsWindowVisible(menu)) {
        RECT r;
        GetWindowRect(menu, &r);
        std::printf("%ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        return 0;
      }
      if (GetTickCount() - start > ms) return kExitTimedOut;
      Sleep(kPollMs);
    }
  }
  if (command == L"wait-event") {
    if (argc < 4) return Usage();
    return WaitForEvent(title, static_cast<DWORD>(_wtoi(argv[3])));
  }
  HWND window = FindTitled(title);
  if (window == nullptr) {
    std::fprintf(stderr, "dialog_driver: no window titled %s\n", Utf8FromWide(title).c_str());
    return kExitNoWindow;
  }
  if (command == L"answers") {
    // The window's thread has handled what was before this message, its
    // first painting among it, and gone back to wait for more: what it
    // painted is on the screen.
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kComesBackMs, &ignored) ? 0 : kExitNoWindow;
  }
  if (command == L"state") return State(window);
  if (command == L"controls") {
    EnumChildWindows(window, ListControl, 0);
    return 0;
  }
  if (command == L"geometry") {
    RECT r;
    GetWindowRect(window, &r);
    std::printf("%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
    return 0;
  }
  if (command == L"client-geometry") {
    // The client area on the screen: where a window's own drawing is.
    RECT r;
    GetClientRect(window, &r);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    std::printf("%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, origin.x, origin.y);
    return 0;
  }
  if (command == L"row-center") {
    // The middle of row N of the dialog's list box, on the screen.
    if (argc < 4) return Usage();
    HWND list = GetDlgItem(window, 1003);
    RECT r{};
    LRESULT got = 0;
    if (list == nullptr || !Answer(list, LB_GETITEMRECT, static_cast<WPARAM>(_wtoi(argv[3])),
                                   reinterpret_cast<LPARAM>(&r), got) || got == LB_ERR) {
      return kExitNoWindow;
    }
    POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(list, &middle);
    std::printf("%ld %ld\n", middle.x, middle.y);
    return 0;
  }
  if (argc < 4) return Usage();
  if (command == L"menu-bar-start") {
    // A point N pixels into the window's menu bar, which lies just above
    // its client area (Wine keeps a menu to its own process: its items'
    // places cannot be asked of it from here).
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    std::printf("%ld %ld\n", origin.x + _wtoi(argv[3]), origin.y - GetSystemMetrics(SM_CYMENU) / 2);
    return 0;
  }
  HWND control = GetDlgItem(window, _wtoi(argv[3]));
  if (control == nullptr) return kExitNoWindow;
  if (command == L"center") {
    RECT r;
    GetWindowRect(control, &r);
    std::printf("%ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return 0;
  }
  if (command == L"set-text" && argc >= 5) {
    // A combo box's text is its edit's (the file dialog's name box is an
    // edit inside a combo box inside an extended combo box).
    for (HWND inner; (inner = FindWindowExW(control, nullptr, nullptr, nullptr)) != nullptr;) control = inner;
    LRESULT done = 0;
    return Answer(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4]), done) && done ? 0 : kExitNoWindow;
  }
  return Usage();
}
