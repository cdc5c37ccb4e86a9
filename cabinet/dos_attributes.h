// The attribute bits an archive stores with each file, numbered as MS-DOS
// numbered them (Windows still does), and what an extracted file keeps of
// them.
#ifndef TESSIVAL_CABINET_DOS_ATTRIBUTES_H_
#define TESSIVAL_CABINET_DOS_ATTRIBUTES_H_

#include <cstdint>

#include "platform/file_stamps.h"

inline constexpr uint16_t kAttributeReadOnly = 0x01;
inline constexpr uint16_t kAttributeHidden = 0x02;
inline constexpr uint16_t kAttributeSystem = 0x04;
inline constexpr uint16_t kAttributeArchive = 0x20;

// The attributes an extracted file keeps of the stored `attributes`:
// read-only, hidden, system and archive. Every other bit (kStoredNameIsUtf8
// among them) is dropped.
platform::FileAttributes KeptAttributes(uint16_t attributes);

#endif  // TESSIVAL_CABINET_DOS_ATTRIBUTES_H_
