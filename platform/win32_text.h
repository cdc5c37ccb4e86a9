// Texts at the Windows boundary: UTF-8 inside, UTF-16 for the system's
// wide-character calls. Only Windows builds have this file's half; code
// that runs everywhere never includes it.
#ifndef TESSIVAL_PLATFORM_WIN32_TEXT_H_
#define TESSIVAL_PLATFORM_WIN32_TEXT_H_

#include <string>
#include <string_view>

namespace platform {

// UTF-16 of the UTF-8 `text`; bytes that are not UTF-8 become U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
// UTF-8 of the UTF-16 `text`; a lone surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

// The name to hand to a wide file call for the UTF-8 `path`: '/' becomes
// '\', and an absolute path too long for the system's classic limit
// (MAX_PATH) is made whole (".", "..") and given the "\\?\" prefix (or
// "\\?\UNC\" for a share), which lifts that limit. Others stay as they are.
std::wstring WidePath(std::string_view path);

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_WIN32_TEXT_H_
