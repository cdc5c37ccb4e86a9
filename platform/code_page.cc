// What both halves of the code page decoder share.
#include "platform/code_page.h"

namespace platform {

namespace {

// NUL ends a stored text, so it is never read alone.
constexpr int kFirstAscii = 0x01;
constexpr int kLastAscii = 0x7F;

}  // namespace

bool CodePageDecoder::KeepsAscii() {
  for (int byte = kFirstAscii; byte <= kLastAscii; ++byte) {
    const std::string alone(1, static_cast<char>(byte));
    std::string read;
    if (!ToUtf8(alone, read) || read != alone) return false;
  }
  return true;
}

}  // namespace platform
