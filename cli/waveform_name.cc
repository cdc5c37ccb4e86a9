#include "cli/waveform_name.h"

#include <array>
#include <cstddef>

namespace {

constexpr std::array<std::string_view, 3> kExtensions = {".pl1", ".cab", ".dbt"};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithAnyCase(std::string_view text, std::string_view lowerEnd) {
  if (text.size() < lowerEnd.size()) return false;
  const std::string_view end = text.substr(text.size() - lowerEnd.size());
  for (size_t i = 0; i < end.size(); ++i) {
    if (Lower(end[i]) != lowerEnd[i]) return false;
  }
  return true;
}

}  // namespace

bool IsWaveformFileName(std::string_view path) {
  for (std::string_view extension : kExtensions) {
    if (EndsWithAnyCase(path, extension)) return true;
  }
  return false;
}
