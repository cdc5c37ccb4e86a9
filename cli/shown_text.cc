#include "cli/shown_text.h"

#include "core/utf8_text.h"

namespace {

constexpr unsigned char kFirstShown = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

std::string ShownText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= kFirstShown && byte < kDelete) {
      shown += text[at++];
      continue;
    }
    if (byte > kDelete) {
      if (const size_t length = Utf8CharacterLength(text, at); length != 0) {
        shown.append(text.substr(at, length));
        at += length;
        continue;
      }
    }
    shown += "\\x";
    shown += kHexDigits[byte >> 4];
    shown += kHexDigits[byte & 0xF];
    ++at;
  }
  return shown;
}
