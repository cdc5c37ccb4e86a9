// Opening an ORG output, for both converters: the refusals of the output
// text file (platform/text_file.h) as the reasons an entry was not
// converted, and the temporaries that runs which did not finish left of it
// as warnings.
#ifndef TESSIVAL_ORG_ORG_OUTPUT_H_
#define TESSIVAL_ORG_ORG_OUTPUT_H_

#include <optional>
#include <string>
#include <vector>

#include "core/conversion_options.h"
#include "core/conversion_reporter.h"
#include "core/reason.h"
#include "platform/file_system.h"
#include "platform/leftover_temporaries.h"
#include "platform/text_file.h"

// Opens `file` to be written and then put at `orgPath`, never over the
// input `input`; a symbolic link at `orgPath` is replaced (the link itself)
// only with `options.force`. Returns nothing when the file is open, else
// the reason it is not, "not converted: ...", and nothing was made. The
// reason of a system refusal is read from the thread's last error.
// What it found of temporaries that runs which did not finish left of the
// ORG file is a warning to `reporter` each (ReportLeftoverTemporaries).
std::optional<Reason> OpenOrgOutput(platform::CStdioFile& file, const std::string& orgPath,
                                    const platform::FileIdentity& input, const ConversionOptions& options,
                                    IConversionReporter& reporter);

// Why OpenOrgOutput would refuse `orgPath` now, in its words; nullopt when
// it would open it. Nothing is made, and no leftover is looked for.
std::optional<Reason> WhyOrgOutputRefused(const std::string& orgPath, const platform::FileIdentity& input,
                                          const ConversionOptions& options);

// Tells `reporter` of each temporary that a run which did not finish left
// (platform/leftover_temporaries.h), as a warning of the temporary itself:
// "PATH: warning: removed a temporary left by a run that did not finish".
void ReportLeftoverTemporaries(IConversionReporter& reporter,
                               const std::vector<platform::LeftoverTemporary>& leftovers);

#endif  // TESSIVAL_ORG_ORG_OUTPUT_H_
