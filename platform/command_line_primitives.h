// The system's side of platform/command_line.cc. Private to the layer:
// command_line.cc and the two command_line halves include it, nothing else.
#ifndef TESSIVAL_PLATFORM_COMMAND_LINE_PRIMITIVES_H_
#define TESSIVAL_PLATFORM_COMMAND_LINE_PRIMITIVES_H_

#include <string>
#include <vector>

namespace platform::command_line {

// The characters after which a path's last part begins: '/' on POSIX; '\',
// '/' and a drive's ':' ("C:*.pl1") on Windows.
extern const char kLeafStarts[];

// Appends the names in the folder `folder` (a path ending in one of
// kLeafStarts, or "" for the current folder), "." and ".." left out. False
// when it cannot be listed.
bool ListFolder(const std::string& folder, std::vector<std::string>& names);

}  // namespace platform::command_line

#endif  // TESSIVAL_PLATFORM_COMMAND_LINE_PRIMITIVES_H_
