#include "app/open_file_dialog.h"

#include <commdlg.h>

#include <cwchar>

#include "app/dialog_texts.h"
#include "platform/win32_text.h"

namespace {

// Every name the dialog gives is at most a classic path long, with its NUL.
constexpr size_t kNameBufferChars = kMaxSelectedFiles * (MAX_PATH + 1) + 1;

// A name in the buffer that is a path of its own (the dialog may give one
// when the user typed it), not one inside the folder.
bool IsAbsolute(std::wstring_view name) {
  return (name.size() >= 2 && name[1] == L':') || (!name.empty() && name[0] == L'\\');
}

std::wstring FilterText() {
  std::wstring filter = platform::WideFromUtf8(dialog_texts::kFilterName);
  filter.push_back(L'\0');
  filter += platform::WideFromUtf8(dialog_texts::kFilterPattern);
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  return filter;
}

}  // namespace

std::vector<std::string> SelectedPaths(const wchar_t* buffer) {
  std::vector<std::string> paths;
  const std::wstring_view first(buffer);
  const wchar_t* name = buffer + first.size() + 1;
  if (*name == L'\0') {
    if (!first.empty()) paths.push_back(platform::Utf8FromWide(first));
    return paths;
  }
  std::wstring folder(first);
  if (!folder.empty() && folder.back() != L'\\') folder.push_back(L'\\');
  while (*name != L'\0') {
    const std::wstring_view leaf(name);
    paths.push_back(platform::Utf8FromWide(IsAbsolute(leaf) ? std::wstring(leaf) : folder + std::wstring(leaf)));
    name += leaf.size() + 1;
  }
  return paths;
}

bool AskForWaveformFiles(HWND owner, std::vector<std::string>& paths) {
  std::wstring names(kNameBufferChars, L'\0');
  const std::wstring filter = FilterText();
  const std::wstring title = platform::WideFromUtf8(dialog_texts::kImportTitle);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = names.data();
  dialog.nMaxFile = static_cast<DWORD>(names.size());
  dialog.lpstrTitle = title.c_str();
  dialog.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_EXPLORER;
  // False both when cancelled and on a dialog error (CommDlgExtendedError
  // says FNERR_BUFFERTOOSMALL for a selection too large): nothing changes.
  if (!GetOpenFileNameW(&dialog)) return false;
  paths = SelectedPaths(names.c_str());
  return true;
}
