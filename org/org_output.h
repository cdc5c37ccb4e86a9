// Opening an ORG output, for both converters: the refusals of the output
// text file (platform/text_file.h) as the reasons an entry was not
// converted.
#ifndef TESSIVAL_ORG_ORG_OUTPUT_H_
#define TESSIVAL_ORG_ORG_OUTPUT_H_

#include <string>

#include "core/conversion_options.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

// Opens `file` to be written and then put at `orgPath`, never over the
// input `input`; a symbolic link at `orgPath` is replaced (the link itself)
// only with `options.force`. Returns an empty text when the file is open,
// else the reason it is not, "not converted: ...", and nothing was made.
// The reason of a system refusal is read from the thread's last error.
std::string OpenOrgOutput(platform::CStdioFile& file, const std::string& orgPath, const platform::FileIdentity& input,
                          const ConversionOptions& options);

#endif  // TESSIVAL_ORG_ORG_OUTPUT_H_
