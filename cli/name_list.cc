/*
 * Walks a byte string from separator to separator, copying out what lies between.
 */
#include "cli/name_list.h"

void SplitNameList(const std::string& bytes, bool nulSeparated, std::vector<std::string>& names) {
  const char separator = nulSeparated ? '\0' : '\n';
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find(separator, at);
    // A last name without a separator runs to the end.
    if (end == std::string::npos) end = bytes.size();
    if (end > at) names.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
}
