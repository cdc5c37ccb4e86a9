/*
 * Checks a stored name and rewrites it as a relative path. The separators are converted first, so
 * that the checks after it see one kind whichever the name used. The path is then walked part by
 * part, and `relative` is set only once the whole name has passed.
 */
#include "cabinet/stored_name.h"

#include "cabinet/name_encoding.h"

namespace {

constexpr char kStoredSeparator = '\\';
constexpr char kSeparator = '/';

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool TargetNameFor(std::string_view stored, std::string& relative, std::string& why) {
  const std::string quoted = "the stored name \"" + std::string(stored) + "\"";
  if (stored.empty()) {
    why = "a stored name is empty";
    return false;
  }
  if (stored.find('\0') != std::string_view::npos) {
    why = "the stored name \"" + EscapedBytes(stored) + "\" holds a NUL byte";
    return false;
  }
  std::string path(stored);
  for (char& c : path) {
    if (c == kStoredSeparator) c = kSeparator;
  }
  if (path.front() == kSeparator) {
    why = quoted + " is an absolute path";
    return false;
  }
  // Catches "C:x" as well as "C:/x": neither begins with a separator, so the test above lets both
  // through.
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
    why = quoted + " starts with a drive letter";
    return false;
  }
  size_t start = 0;
  std::string_view last;
  for (;;) {
    const size_t end = path.find(kSeparator, start);
    const std::string_view part =
        std::string_view(path).substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") {
      why = quoted + " leads out of the cabinet's folder";
      return false;
    }
    last = part;
    // The last part leaves before the next test, so "a/" is refused below as a folder, but "a//b"
    // here.
    if (end == std::string::npos) break;
    // Harmless where the walk skips them, but a name means one path only.
    if (part.empty() || part == ".") {
      why = quoted + " holds an empty or \".\" part";
      return false;
    }
    start = end + 1;
  }
  if (last.empty() || last == ".") {
    why = quoted + " names a folder, not a file";
    return false;
  }
  relative = std::move(path);
  return true;
}
