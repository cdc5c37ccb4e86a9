/*
 * Turns the result of opening an ORG file into an optional reason, where nullopt means that the
 * file can be written. The real opening and the look ahead take the same path: options give the
 * link rule, the platform call gives an OpenResult, and RefusalOf words it. An equal result
 * therefore reads the same from both. Only the real opening also passes on leftovers as warnings.
 */
#include "org/org_output.h"

#include "platform/system_error.h"

namespace {

platform::CStdioFile::Links LinksOf(const ConversionOptions& options) {
  return options.force ? platform::CStdioFile::Links::kReplace : platform::CStdioFile::Links::kRefuse;
}

// `reason` is used for kFailed alone; the other refusals take their text from OpenRefusalText.
std::optional<Reason> RefusalOf(platform::CStdioFile::OpenResult opened, const std::string& orgPath,
                                const std::string& reason) {
  using Opened = platform::CStdioFile::OpenResult;
  // Stands only for a result that no case below names; with no default label, compilers can warn
  // when an enumerator is missing.
  ReasonCode code = ReasonCode::kCannotCreate;
  switch (opened) {
    case Opened::kOpened:
      return std::nullopt;
    case Opened::kFailed:
      // Whatever the system said (a missing folder, no permission), what
      // failed is the making, not the input.
      return Reason{ReasonCode::kCannotCreate, "not converted: cannot create " + orgPath + ": " + reason};
    case Opened::kIsInput:
      code = ReasonCode::kIsInput;
      break;
    case Opened::kIsLink:
      code = ReasonCode::kSymbolicLink;
      break;
    case Opened::kReadOnly:
      code = ReasonCode::kReadOnlyTarget;
      break;
    case Opened::kNotRegular:
      code = ReasonCode::kNotRegularFile;
      break;
    case Opened::kWrittenThisRun:
      code = ReasonCode::kWrittenThisRun;
      break;
  }
  // For kIsLink and "a.org" this gives kSymbolicLink and "not converted: the ORG file a.org "
  // followed by the refusal text.
  return Reason{code, "not converted: the ORG file " + orgPath + " " + platform::OpenRefusalText(opened)};
}

}  // namespace

std::optional<Reason> OpenOrgOutput(platform::CStdioFile& file, const std::string& orgPath,
                                    const platform::FileIdentity& input, const ConversionOptions& options,
                                    IConversionReporter& reporter) {
  const platform::CStdioFile::OpenResult opened = file.Open(orgPath, input, LinksOf(options));
  // Before the reason of a refusal: they were found first.
  const std::string reason = opened == platform::CStdioFile::OpenResult::kFailed ? platform::LastErrorText() : "";
  // Runs whether or not the file was opened. The system's text is already held in `reason`, since
  // reporting may change the thread's last error.
  ReportLeftoverTemporaries(reporter, file.Leftovers());
  return RefusalOf(opened, orgPath, reason);
}

std::optional<Reason> WhyOrgOutputRefused(const std::string& orgPath, const platform::FileIdentity& input,
                                          const ConversionOptions& options) {
  const platform::CStdioFile::OpenResult opened =
      platform::CStdioFile::LookBeforeOpen(orgPath, input, LinksOf(options));
  // Read straight after the look, before another system call can replace the error.
  const std::string reason = opened == platform::CStdioFile::OpenResult::kFailed ? platform::LastErrorText() : "";
  return RefusalOf(opened, orgPath, reason);
}

void ReportLeftoverTemporaries(IConversionReporter& reporter,
                               const std::vector<platform::LeftoverTemporary>& leftovers) {
  // Warnings keep the list's order; an empty list gives none.
  for (const platform::LeftoverTemporary& leftover : leftovers) {
    reporter.Warning(leftover.path, ReasonCode::kLeftByEarlierRun, platform::LeftoverTemporaryText(leftover));
  }
}
