// Names handed over in a file (--files-from) rather than on the command
// line, so that a batch is not bound by the shell's limits.
#ifndef TESSIVAL_CLI_NAME_LIST_H_
#define TESSIVAL_CLI_NAME_LIST_H_

#include <string>
#include <vector>

// Appends the names in `bytes` to `names`: one per line, or each ended by a
// NUL byte when `nulSeparated` (as `find -print0` writes them). The names
// are kept byte for byte (a carriage return too); empty names are left out.
// False, with the number of the line (from 1) in `badLine`, when a line
// holds a NUL byte: no file name holds one, and the system would read the
// name only up to it, another file's name. `names` then holds the names
// before that line.
bool SplitNameList(const std::string& bytes, bool nulSeparated, std::vector<std::string>& names, size_t& badLine);

#endif  // TESSIVAL_CLI_NAME_LIST_H_
