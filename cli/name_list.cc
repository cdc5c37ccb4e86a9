#include "cli/name_list.h"

bool SplitNameList(const std::string& bytes, bool nulSeparated, std::vector<std::string>& names, size_t& badLine) {
  const char separator = nulSeparated ? '\0' : '\n';
  // Looked for once: from each line to the end, a list of a million names
  // took minutes.
  const size_t firstNul = nulSeparated ? std::string::npos : bytes.find('\0');
  size_t at = 0;
  size_t line = 1;
  while (at < bytes.size()) {
    size_t end = bytes.find(separator, at);
    if (end == std::string::npos) end = bytes.size();
    if (firstNul < end) {
      badLine = line;
      return false;
    }
    if (end > at) names.push_back(bytes.substr(at, end - at));
    at = end + 1;
    ++line;
  }
  return true;
}
