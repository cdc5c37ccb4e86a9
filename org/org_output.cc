/*
 * Opens the output file and turns the outcome into text: empty when open, otherwise a reason built
 * from the system's error or from the refusal.
 */
#include "org/org_output.h"

#include "platform/system_error.h"

std::string OpenOrgOutput(platform::CStdioFile& file, const std::string& orgPath, const platform::FileIdentity& input,
                          const ConversionOptions& options) {
  const auto links = options.force ? platform::CStdioFile::Links::kReplace : platform::CStdioFile::Links::kRefuse;
  const platform::CStdioFile::OpenResult opened = file.Open(orgPath, input, links);
  switch (opened) {
    case platform::CStdioFile::OpenResult::kOpened:
      return {};
    case platform::CStdioFile::OpenResult::kFailed:
      return "not converted: cannot create " + orgPath + ": " + platform::LastErrorText();
    // Any result not named above counts as a refusal, including one added to OpenResult later.
    default:
      return "not converted: the ORG file " + orgPath + " " + platform::OpenRefusalText(opened);
  }
}
