#include "cabinet/cabinet_notify.h"

#include <memory>

#include "cabinet/dos_date_time.h"
#include "cabinet/stored_name.h"
#include "platform/system_error.h"
#include "platform/target_file.h"

namespace {

// The stored attributes that an extracted file keeps: read-only, hidden,
// system and archive. Every other bit is dropped.
constexpr uint16_t kKeptAttributes = platform::kAttributeReadOnly | platform::kAttributeHidden |
                                     platform::kAttributeSystem | platform::kAttributeArchive;

// The close-file-info answer for a file that is complete.
constexpr intptr_t kNotifyDone = 1;
// The answer that does nothing, or aborts a close-file-info.
constexpr intptr_t kNotifyNothing = 0;

platform::TargetFile* TargetOf(intptr_t hf) { return reinterpret_cast<platform::TargetFile*>(hf); }

intptr_t CopyFile(CabinetContext& context, const CabinetNotification& n) {
  std::string relative;
  if (n.psz1 == nullptr || !TargetNameFor(n.psz1, relative, context.m_notifyFailure)) {
    if (n.psz1 == nullptr) context.m_notifyFailure = "a stored file has no name";
    return kNotifyRefused;
  }
  auto target = std::make_unique<platform::TargetFile>();
  const std::string path = context.m_destFolder + relative;
  switch (target->Open(context.m_destFolder, relative, context.m_cabinetIdentity)) {
    case platform::TargetFile::OpenResult::kCreated:
    case platform::TargetFile::OpenResult::kReplaced:
      return reinterpret_cast<intptr_t>(target.release());
    case platform::TargetFile::OpenResult::kFailed:
      context.m_notifyFailure = "cannot create " + path + ": " + platform::LastErrorText();
      break;
    case platform::TargetFile::OpenResult::kIsLink:
      context.m_notifyFailure = path + " is reached through a symbolic link; it was left untouched";
      break;
    case platform::TargetFile::OpenResult::kIsProtected:
      context.m_notifyFailure = "a stored file would overwrite the cabinet itself (" + path + "); it was left untouched";
      break;
    case platform::TargetFile::OpenResult::kReadOnly:
      context.m_notifyFailure = path + " is read-only; it was left untouched";
      break;
    case platform::TargetFile::OpenResult::kNotRegular:
      context.m_notifyFailure = path + " is not a regular file; it was left untouched";
      break;
  }
  return kNotifyRefused;
}

intptr_t CloseFileInfo(CabinetContext& context, const CabinetNotification& n) {
  std::unique_ptr<platform::TargetFile> target(TargetOf(n.hf));
  // A date or time that cannot be set leaves the file's times as the system
  // set them, and attributes that cannot be set leave the permissions it
  // has; neither fails the file.
  platform::CalendarTime local;
  if (DecodeDosDateTime(n.date, n.time, local)) target->SetLastWriteTimeLocal(local);
  target->ApplyAttributes(n.attribs & kKeptAttributes);
  if (!target->Close()) {
    // The system may have dropped written bytes: the file cannot pass for
    // extracted.
    context.m_notifyFailure = "cannot close " + target->Path() + ": " + platform::LastErrorText();
    return kNotifyNothing;
  }
  return kNotifyDone;
}

}  // namespace

intptr_t CabinetNotify(CabinetContext& context, int type, CabinetNotification& notification) {
  switch (type) {
    case kNotifyCopyFile:
      return CopyFile(context, notification);
    case kNotifyCloseFileInfo:
      return CloseFileInfo(context, notification);
    default:
      return kNotifyNothing;
  }
}

bool WriteCabinetTarget(CabinetContext& context, intptr_t hf, const void* bytes, size_t length) {
  platform::TargetFile* target = TargetOf(hf);
  if (target->Write(bytes, length)) return true;
  context.m_notifyFailure = "cannot write " + target->Path() + ": " + platform::LastErrorText();
  return false;
}

void AbandonCabinetTarget(intptr_t hf) {
  std::unique_ptr<platform::TargetFile> target(TargetOf(hf));
  target->Abandon();
}
