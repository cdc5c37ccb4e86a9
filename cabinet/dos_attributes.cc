/*
 * Translates a stored attribute word into separate platform flags, one mask test each.
 */
#include "cabinet/dos_attributes.h"

platform::FileAttributes KeptAttributes(uint16_t attributes) {
  platform::FileAttributes kept;
  // For example, 0x21 sets readOnly and archive, leaving hidden and system false.
  kept.readOnly = (attributes & kAttributeReadOnly) != 0;
  kept.hidden = (attributes & kAttributeHidden) != 0;
  kept.system = (attributes & kAttributeSystem) != 0;
  kept.archive = (attributes & kAttributeArchive) != 0;
  return kept;
}
