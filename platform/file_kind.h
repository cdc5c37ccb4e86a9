// What the platform halves see at a name. Private to the layer: only
// platform/ files include it, and nothing here is part of its contract.
#ifndef TESSIVAL_PLATFORM_FILE_KIND_H_
#define TESSIVAL_PLATFORM_FILE_KIND_H_

namespace platform {

// What bears a name, seen without following a link.
enum class Found { kNothing, kLink, kFolder, kOther, kRegular, kError };

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_FILE_KIND_H_
