#include "org/org_output.h"

#include "platform/system_error.h"

namespace {

platform::CStdioFile::Links LinksOf(const ConversionOptions& options) {
  return options.force ? platform::CStdioFile::Links::kReplace : platform::CStdioFile::Links::kRefuse;
}

std::string RefusalText(platform::CStdioFile::OpenResult opened, const std::string& orgPath,
                        const std::string& reason) {
  switch (opened) {
    case platform::CStdioFile::OpenResult::kOpened:
      return {};
    case platform::CStdioFile::OpenResult::kFailed:
      return "not converted: cannot create " + orgPath + ": " + reason;
    default:
      return "not converted: the ORG file " + orgPath + " " + platform::OpenRefusalText(opened);
  }
}

}  // namespace

std::string OpenOrgOutput(platform::CStdioFile& file, const std::string& orgPath, const platform::FileIdentity& input,
                          const ConversionOptions& options, IConversionReporter& reporter) {
  const platform::CStdioFile::OpenResult opened = file.Open(orgPath, input, LinksOf(options));
  // Before the reason of a refusal: they were found first.
  const std::string reason = opened == platform::CStdioFile::OpenResult::kFailed ? platform::LastErrorText() : "";
  ReportLeftoverTemporaries(reporter, file.Leftovers());
  return RefusalText(opened, orgPath, reason);
}

std::string WhyOrgOutputRefused(const std::string& orgPath, const platform::FileIdentity& input,
                                const ConversionOptions& options) {
  const platform::CStdioFile::OpenResult opened =
      platform::CStdioFile::LookBeforeOpen(orgPath, input, LinksOf(options));
  const std::string reason = opened == platform::CStdioFile::OpenResult::kFailed ? platform::LastErrorText() : "";
  return RefusalText(opened, orgPath, reason);
}

void ReportLeftoverTemporaries(IConversionReporter& reporter,
                               const std::vector<platform::LeftoverTemporary>& leftovers) {
  for (const platform::LeftoverTemporary& leftover : leftovers) {
    reporter.Warning(leftover.path, platform::LeftoverTemporaryText(leftover));
  }
}
