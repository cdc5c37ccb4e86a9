// The PL1 converter: one pulse record file into one ORG file beside it,
// named by replacing the input path's last three characters with "org".
#ifndef TESSIVAL_PL1_CONVERT_PL1_FILE_H_
#define TESSIVAL_PL1_CONVERT_PL1_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/conversion_options.h"
#include "core/conversion_reporter.h"
#include "core/entry_outcome.h"

// Converts the file at `path`: kConverted, or kUnmarked when it was not
// converted, the cause reported to `reporter` (a failed system call on the
// input through its system error box). A record that cannot be read (the
// file became shorter, say) or samples that do not fit in memory stop the
// conversion and remove the partial ORG file. A CFileException from writing
// or closing the ORG file passes on.
EntryOutcome ConvertPl1File(IConversionReporter& reporter, const std::string& path,
                            const ConversionOptions& options);

// Turns one sentence into an ORG record line in `line` (replacing its
// content). False when the sentence has fewer than 9 tokens: then `samples`
// and `firstSentence` are untouched. True: `samples` is emptied and
// `firstSentence` cleared; the first line carries t5 in place of the
// samples.
bool FormatSentence(std::string& line, std::string_view text, std::vector<uint16_t>& samples,
                    bool& firstSentence);

#endif  // TESSIVAL_PL1_CONVERT_PL1_FILE_H_
