#include "plot/file_lines.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Bytes read at a time, at least: the buffer keeps room for this much
// after the part of a line it holds, doubling when it has not.
constexpr size_t kReadChunk = 1 << 20;

std::string_view WithoutLineEnd(const char* begin, const char* end) {
  if (end > begin && end[-1] == '\r') --end;
  return std::string_view(begin, static_cast<size_t>(end - begin));
}

}  // namespace

bool ReadLines(const platform::ReadOnlyFile& file, uint64_t origin, uint64_t begin, uint64_t end,
               const LineTaker& take, uint64_t& stoppedAt) {
  const uint64_t size = file.Size();
  end = std::min(end, size);
  stoppedAt = size;
  if (begin >= end) return true;
  // From the byte before `begin`: up to the first line end from there is
  // the end of a line begun before (nothing, when that byte is a line end).
  uint64_t offset = begin > origin ? begin - 1 : begin;
  bool skipping = offset < begin;
  std::string buffer;
  size_t held = 0;         // bytes of a line not yet complete, at the buffer's start
  uint64_t heldAt = offset;  // where they lie in the file
  while (offset < size) {
    if (buffer.size() < held + kReadChunk) buffer.resize(std::max(kReadChunk, buffer.size() * 2));
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size() - held, size - offset));
    if (!file.ReadAt(offset, buffer.data() + held, want)) return false;
    offset += want;
    const char* const first = buffer.data();
    const char* const last = first + held + want;
    const char* start = first;
    for (const char* lf; (lf = static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(last - start)))) != nullptr;
         start = lf + 1) {
      const uint64_t lineAt = heldAt + static_cast<uint64_t>(start - first);
      if (skipping) {
        skipping = false;
        continue;
      }
      if (lineAt >= end) {
        stoppedAt = lineAt;
        return true;
      }
      if (!take(WithoutLineEnd(start, lf))) {
        stoppedAt = heldAt + static_cast<uint64_t>(lf + 1 - first);
        return true;
      }
    }
    heldAt += static_cast<uint64_t>(start - first);
    held = static_cast<size_t>(last - start);
    if (start != first) std::memmove(buffer.data(), start, held);
    // The line held starts past the range.
    if (!skipping && heldAt >= end) return true;
  }
  // A last line without its line end.
  if (held > 0 && !skipping && heldAt < end) take(WithoutLineEnd(buffer.data(), buffer.data() + held));
  return true;
}
