// What the extraction does with each file of a cabinet, whichever decoder
// walks the cabinet: the decoder reports each file through CabinetNotify in
// the order and form of the system cabinet library's notifications, and
// writes the file's bytes through the handle that the copy-file answer gave.
// Every call takes the extraction's context, so extractions are independent
// of one another.
#ifndef TESSIVAL_CABINET_CABINET_NOTIFY_H_
#define TESSIVAL_CABINET_CABINET_NOTIFY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cabinet/cabinet_extraction.h"
#include "cabinet/name_encoding.h"
#include "core/reason.h"
#include "platform/file_system.h"

// Notification codes, numbered as the system cabinet library numbers them.
enum CabinetNotificationType : int {
  kNotifyCabinetInfo = 0,
  kNotifyPartialFile = 1,  // a file that began in a previous cabinet
  kNotifyCopyFile = 2,     // a file is about to be decompressed
  kNotifyCloseFileInfo = 3,  // the file is complete
  kNotifyNextCabinet = 4,
};

// One extraction: set up by CCabinet::Extract before the decoder starts,
// handed by the decoder to every notification and target write.
struct CabinetContext {
  // The folder the files are written into: the cabinet's folder with its
  // trailing separator, or empty (the current folder). Held as a string of
  // any length, so no path is cut short.
  std::string m_destFolder;
  // The cabinet being read: no stored file may be written over it.
  platform::FileIdentity m_cabinetIdentity;
  // Reads the stored names into UTF-8; opened before the decoder starts.
  StoredNameDecoder m_names;
  // Replace a file of other bytes at a stored file's name.
  bool m_bReplaceDiffering = false;
  // Names no stored file may take (ConversionOptions::reservedNames).
  std::vector<std::string> m_reservedNames;
  // What the caller asked to keep armed, and where the files put in place
  // are told; never null during an extraction.
  CabinetExtraction* m_pExtraction = nullptr;
  // Why the last notification or target write refused.
  Reason m_notifyFailure;
};

// The fields of a notification that the extraction reads.
struct CabinetNotification {
  const char* psz1 = nullptr;  // the file's name as stored in the cabinet (its bytes)
  intptr_t hf = -1;            // close-file-info: the handle of the file
  uint16_t date = 0;           // MS-DOS date, local time
  uint16_t time = 0;           // MS-DOS time, local time
  uint16_t attribs = 0;        // stored attributes, kStoredNameIsUtf8 among them
};

// The answer to a copy-file notification that refuses the file; it aborts
// the extraction.
inline constexpr intptr_t kNotifyRefused = -1;

// Copy-file: reads the stored name (the context's m_names), checks it and the target (the destination folder
// followed by the stored name), then opens a temporary beside the target and
// answers its handle, or kNotifyRefused. Close-file-info: sets the file's
// time and attributes, puts it in place (ExtractionTarget::Commit),
// tells the extraction, and answers 1; 0 when the file is not in place (a
// target of other bytes, a failed close or rename). Any other code: nothing,
// answer 0. A refusal leaves its reason in the context's m_notifyFailure.
intptr_t CabinetNotify(CabinetContext& context, int type, CabinetNotification& notification);

// Writes into a handle answered by a copy-file notification. False (the
// reason in the context's m_notifyFailure) when the system refuses.
bool WriteCabinetTarget(CabinetContext& context, intptr_t hf, const void* bytes, size_t length);

// The name (relative to the destination folder) that the file behind a
// handle answered by a copy-file notification is written under.
const std::string& CabinetTargetName(intptr_t hf);

// For a decoder that failed before the file was complete: closes the handle
// and removes the temporary; the target is untouched.
void AbandonCabinetTarget(intptr_t hf);

#endif  // TESSIVAL_CABINET_CABINET_NOTIFY_H_
