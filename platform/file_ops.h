// Small file-system operations by path.
#ifndef TESSIVAL_PLATFORM_FILE_OPS_H_
#define TESSIVAL_PLATFORM_FILE_OPS_H_

#include <string>

namespace platform {

// True when something (a file, a folder, a link even if it leads nowhere)
// bears the name `path`.
bool PathExists(const std::string& path);

// Removes the file `path` (a link itself, never what it leads to). False,
// with the reason in the last error, when the system refuses.
bool RemoveFile(const std::string& path);

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_FILE_OPS_H_
