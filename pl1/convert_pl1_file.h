// The PL1 converter: one pulse record file into one ORG file beside it (or
// in the options' output folder), named by replacing the input path's last
// three characters with "org".
#ifndef TESSIVAL_PL1_CONVERT_PL1_FILE_H_
#define TESSIVAL_PL1_CONVERT_PL1_FILE_H_

#include <string>

#include "core/conversion_options.h"
#include "core/conversion_reporter.h"
#include "core/entry_outcome.h"

// The ORG file of the entry `entryPath`.
std::string Pl1OrgPath(const std::string& entryPath, const ConversionOptions& options);

// Converts the file at `path`: kConverted, or kUnmarked when it was not
// converted, the cause reported to `reporter` (a failed system call on the
// input through its system error box). The ORG file takes its name only
// when it is complete: on every other way out, a CFileException from
// writing, closing or renaming it included (which passes on), an ORG file
// already there is left as it was. Refused, and left untouched: an ORG name
// that leads to the input, a symbolic link there (unless `options.force`:
// then the link itself is replaced), a read-only file there. A record that
// cannot be read (the file became shorter, say) or samples that do not fit
// in memory fail the conversion the same way. The ORG file in place is told
// to `reporter` (OutputWritten); a file whose size is not a whole number of
// records, and one that gave no line, are warned of.
EntryOutcome ConvertPl1File(IConversionReporter& reporter, const std::string& path,
                            const ConversionOptions& options);

// The same for a file read under another name than the entry's (a cabinet's
// member whose name differs from the entry's in case only): `path` is read
// and named in what is reported, and the ORG file is named after
// `entryPath`.
EntryOutcome ConvertPl1FileAs(IConversionReporter& reporter, const std::string& path, const std::string& entryPath,
                              const ConversionOptions& options);

#endif  // TESSIVAL_PL1_CONVERT_PL1_FILE_H_
