#include <windows.h>

#include "platform/file_facts.h"
#include "platform/win32_text.h"

namespace platform {

namespace {

// The attributes of what `path` names; false with the last error set.
bool AttributesOf(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
  // An empty name would be taken as the current folder by some calls.
  if (path.empty()) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return ::GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data) != 0;
}

}  // namespace

bool IsFolder(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!AttributesOf(path, data)) return false;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
  ::SetLastError(ERROR_DIRECTORY);
  return false;
}

bool SizeOfNamedFile(const std::string& path, uint64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!AttributesOf(path, data)) return false;
  size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

}  // namespace platform
