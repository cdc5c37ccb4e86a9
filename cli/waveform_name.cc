#include "cli/waveform_name.h"

#include "batch/input_kinds.h"
#include "core/entry_text.h"

namespace {

constexpr std::string_view kOrgExtension = ".org";

}  // namespace

bool IsWaveformFileName(std::string_view path) { return KindOf(path) != nullptr; }

bool IsOrgFileName(std::string_view path) { return EndsWithIgnoringAsciiCase(path, kOrgExtension); }
