/*
 * Finds the program's folder and loads modules, turning paths to and from wide text around the
 * system calls. Find needs a successful Load first, and both leave the reason for a failure in
 * m_error.
 */
#include "platform/loadable_module.h"

#include <windows.h>

#include <vector>

#include "platform/system_error.h"
#include "platform/win32_text.h"

namespace platform {

namespace {

// Long paths (with the \\?\ prefix) reach 32767 characters.
constexpr DWORD kLongestPath = 32768;

}  // namespace

std::string ProgramFolder() {
  std::vector<wchar_t> buffer(kLongestPath);
  const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), kLongestPath);
  // A path cut short returns the buffer size, 32768, so only a smaller length is a whole path.
  if (length == 0 || length >= kLongestPath) return {};
  const std::string path = Utf8FromWide(std::wstring(buffer.data(), length));
  const size_t separator = path.find_last_of("\\/");
  // The separator is kept: C:\apps\run.exe gives C:\apps\.
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

bool LoadableModule::Load(const std::string& path) {
  m_error.clear();
  // The module's own folder is searched for the libraries it needs.
  m_handle = ::LoadLibraryExW(WidePath(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (m_handle == nullptr) m_error = LastErrorText();
  return m_handle != nullptr;
}

void* LoadableModule::Find(const char* name) {
  if (m_handle == nullptr) {
    m_error = "no module loaded";
    return nullptr;
  }
  const FARPROC address = ::GetProcAddress(static_cast<HMODULE>(m_handle), name);
  // Success leaves m_error as it was, so callers go by the null result.
  if (address == nullptr) m_error = LastErrorText();
  return reinterpret_cast<void*>(address);
}

}  // namespace platform
