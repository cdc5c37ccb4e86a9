// What the platform layer sees at a name; an extraction's target tells it
// to its caller (platform/target_file.h).
#ifndef TESSIVAL_PLATFORM_FILE_KIND_H_
#define TESSIVAL_PLATFORM_FILE_KIND_H_

namespace platform {

// What bears a name, seen without following a link.
enum class Found { kNothing, kLink, kFolder, kOther, kRegular, kError };

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_FILE_KIND_H_
