// The system's side of platform/file_system.cc. Private to the layer:
// file_system.cc and the two file_system halves include it, and
// command_line.cc, which matches names as they are compared; nothing else.
#ifndef TESSIVAL_PLATFORM_FILE_SYSTEM_PRIMITIVES_H_
#define TESSIVAL_PLATFORM_FILE_SYSTEM_PRIMITIVES_H_

#include <string>
#include <string_view>

#include "platform/file_identity.h"

namespace platform::file_system {

// The characters that end a folder's part of a path.
extern const char kFolderSeparators[];

// Who the folder `folder` is, links followed; unknown when it cannot be
// looked at.
FileIdentity IdentityOfFolder(const std::string& folder);

// `name` as the system compares file names.
std::string NameAsCompared(std::string_view name);

}  // namespace platform::file_system

#endif  // TESSIVAL_PLATFORM_FILE_SYSTEM_PRIMITIVES_H_
