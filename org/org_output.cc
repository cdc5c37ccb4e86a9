#include "org/org_output.h"

#include "platform/system_error.h"

std::string OpenOrgOutput(platform::CStdioFile& file, const std::string& orgPath, const platform::FileIdentity& input,
                          const ConversionOptions& options, IConversionReporter& reporter) {
  const auto links = options.force ? platform::CStdioFile::Links::kReplace : platform::CStdioFile::Links::kRefuse;
  const platform::CStdioFile::OpenResult opened = file.Open(orgPath, input, links);
  // Before the reason of a refusal: they were found first.
  const std::string reason = opened == platform::CStdioFile::OpenResult::kFailed ? platform::LastErrorText() : "";
  ReportLeftoverTemporaries(reporter, file.Leftovers());
  switch (opened) {
    case platform::CStdioFile::OpenResult::kOpened:
      return {};
    case platform::CStdioFile::OpenResult::kFailed:
      return "not converted: cannot create " + orgPath + ": " + reason;
    default:
      return "not converted: the ORG file " + orgPath + " " + platform::OpenRefusalText(opened);
  }
}

void ReportLeftoverTemporaries(IConversionReporter& reporter,
                               const std::vector<platform::LeftoverTemporary>& leftovers) {
  for (const platform::LeftoverTemporary& leftover : leftovers) {
    reporter.Warning(leftover.path, platform::LeftoverTemporaryText(leftover));
  }
}
