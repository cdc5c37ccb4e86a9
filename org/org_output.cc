#include "org/org_output.h"

#include "platform/system_error.h"

std::string OpenOrgOutput(platform::CStdioFile& file, const std::string& orgPath, const platform::FileIdentity& input,
                          const ConversionOptions& options) {
  using Result = platform::CStdioFile::OpenResult;
  const auto links = options.force ? platform::CStdioFile::Links::kReplace : platform::CStdioFile::Links::kRefuse;
  switch (file.Open(orgPath, input, links)) {
    case Result::kOpened:
      return {};
    case Result::kIsInput:
      return "not converted: the ORG file " + orgPath + " would be the input file itself; it was left untouched";
    case Result::kIsLink:
      return "not converted: the ORG file " + orgPath +
             " is a symbolic link; it was left untouched (-f replaces the link itself, never what it leads to)";
    case Result::kReadOnly:
      return "not converted: the ORG file " + orgPath + " is read-only; it was left untouched";
    case Result::kNotRegular:
      return "not converted: the ORG file " + orgPath + " is not a regular file; it was left untouched";
    case Result::kFailed:
      break;
  }
  return "not converted: cannot create " + orgPath + ": " + platform::LastErrorText();
}
