// The lines of a range of a file, read in chunks: a line ends at LF (CR LF
// in ORG files; the CR is left off too), and the file's last line may have
// no line end.
#ifndef TESSIVAL_PLOT_FILE_LINES_H_
#define TESSIVAL_PLOT_FILE_LINES_H_

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/read_only_file.h"

// Called with each line; false stops the reading after that line.
using LineTaker = std::function<bool(std::string_view line)>;

// Hands `take` each line of `file` that starts at or after `begin` and
// before `end` (and inside the file as Open measured it), in order; a line
// starts at `begin` only when `begin` is `origin` or follows a line end.
// The last line may reach past `end`. Returns false, the reason in the last
// error, when the file cannot be read. `stoppedAt` is where the line after
// the one `take` stopped at starts, else the file's size.
bool ReadLines(const platform::ReadOnlyFile& file, uint64_t origin, uint64_t begin, uint64_t end,
               const LineTaker& take, uint64_t& stoppedAt);

#endif  // TESSIVAL_PLOT_FILE_LINES_H_
