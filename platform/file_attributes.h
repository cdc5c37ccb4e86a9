// Archive attributes of an extracted file, as Windows names them.
#ifndef TESSIVAL_PLATFORM_FILE_ATTRIBUTES_H_
#define TESSIVAL_PLATFORM_FILE_ATTRIBUTES_H_

#include <cstdint>

#include "platform/target_file.h"

namespace platform {

inline constexpr uint32_t kAttributeReadOnly = 0x01;
inline constexpr uint32_t kAttributeHidden = 0x02;
inline constexpr uint32_t kAttributeSystem = 0x04;
inline constexpr uint32_t kAttributeArchive = 0x20;

// Gives the open `file` the attributes among `attributes` that the system
// knows. False when the system refuses.
bool ApplyFileAttributes(const TargetFile& file, uint32_t attributes);

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_FILE_ATTRIBUTES_H_
