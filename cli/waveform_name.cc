/*
 * Sorts paths by their ending alone; nothing is opened, so a folder named "x.cab" passes too.
 */
#include "cli/waveform_name.h"

#include <array>

#include "core/entry_text.h"

namespace {

// The dot is part of the match: "mycab" is refused.
constexpr std::array<std::string_view, 3> kExtensions = {".pl1", ".cab", ".dbt"};
constexpr std::string_view kOrgExtension = ".org";

}  // namespace

bool IsWaveformFileName(std::string_view path) {
  for (std::string_view extension : kExtensions) {
    if (EndsWithIgnoringAsciiCase(path, extension)) return true;
  }
  return false;
}

bool IsOrgFileName(std::string_view path) { return EndsWithIgnoringAsciiCase(path, kOrgExtension); }
