// The system's side of platform/file_system.cc. Private to the layer:
// file_system.cc and the two file_system halves include it, and
// command_line.cc, which matches names as they are compared; nothing else.
#ifndef TESSIVAL_PLATFORM_FILE_SYSTEM_PRIMITIVES_H_
#define TESSIVAL_PLATFORM_FILE_SYSTEM_PRIMITIVES_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"

namespace platform::file_system {

// The characters that end a folder's part of a path.
extern const char kFolderSeparators[];

// Who the folder `folder` is, links followed; unknown when it cannot be
// looked at.
FileIdentity IdentityOfFolder(const std::string& folder);

// `name` as the system compares file names.
std::string NameAsCompared(std::string_view name);

// One name in a folder, and what it is (a link is not followed, but told
// by what it leads to).
enum class ItemKind { kFile, kFolder, kLinkToFolder, kOther };
struct FolderItem {
  std::string name;
  ItemKind kind;
};

// The names in the folder `folder` ("." and ".." left out), in the order
// the system gives them. False with the last error set.
bool ListFolder(const std::string& folder, std::vector<FolderItem>& items);

// Makes the one folder `path` (its parent exists); true also when a folder
// is there already.
bool MakeOneFolder(const std::string& path);

}  // namespace platform::file_system

#endif  // TESSIVAL_PLATFORM_FILE_SYSTEM_PRIMITIVES_H_
