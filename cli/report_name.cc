#include "cli/report_name.h"

#include "batch/input_kinds.h"
#include "cli/plot_command.h"
#include "platform/file_system.h"

std::optional<std::string> WhyNotTheReport(const std::string& report, const std::vector<std::string>& lists,
                                           const std::vector<std::string>& inputs, const ConversionOptions& options,
                                           bool pictures, bool pairs) {
  platform::NameKeys keys;
  const platform::NameKey key = keys.Of(report);
  const auto is = [&key, &keys](const std::string& path) { return keys.Of(path) == key; };
  for (const std::string& list : lists) {
    if (is(list)) return "it is the list of files " + list;
  }
  for (const std::string& input : inputs) {
    if (is(input)) return "it is the input " + input;
    const InputKind* kind = KindOf(input);
    if (kind == nullptr) continue;
    for (const std::string& org : kind->orgFiles(input, options)) {
      if (is(org)) return "it is the ORG file " + org + " of " + input;
      if (pictures && is(PlotPictureNameFor(org, pairs))) {
        return "it is the picture " + PlotPictureNameFor(org, pairs) + " of " + input;
      }
    }
  }
  return std::nullopt;
}
