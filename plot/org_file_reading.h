// Reading an ORG file for its picture: the lines to draw in order, then
// the rest checked, counted and taken into the overview (each line's
// least and greatest value), on several threads when there are enough of
// them.
#ifndef TESSIVAL_PLOT_ORG_FILE_READING_H_
#define TESSIVAL_PLOT_ORG_FILE_READING_H_

#include <cstddef>
#include <functional>
#include <string>

#include "core/conversion_reporter.h"
#include "platform/read_only_file.h"
#include "plot/picture_content.h"

// The malformed lines of a file named one by one in warnings; any further
// ones are counted in one warning more (a file that is no ORG file at all
// would otherwise give one per line).
inline constexpr size_t kMalformedLinesNamed = 20;

// Reads the lines of `file` into `reader`, each malformed one a warning to
// `reporter` about `path` ("line 7: 35 fields, not 36; skipped"), in line
// order. Once the lines to draw are read, `drawnLinesRead` is called; the
// lines after them are checked, counted and taken into the overview while what it started goes on.
// False (the reason in the last error) when the file cannot be read.
bool ReadOrgFile(const platform::ReadOnlyFile& file, const std::string& path, PictureContentReader& reader,
                 IConversionReporter& reporter, const std::function<void()>& drawnLinesRead);

#endif  // TESSIVAL_PLOT_ORG_FILE_READING_H_
