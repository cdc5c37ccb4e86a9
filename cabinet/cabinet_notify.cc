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

// How the user goes on after a file of other bytes stopped the extraction.
constexpr const char kHowToGoOn[] = "move it away, or use -f to replace it";

// The open handle of one file being extracted: the target file and the name
// it is told by.
struct Target {
  platform::TargetFile file;
  std::string relative;
};

Target* TargetOf(intptr_t hf) { return reinterpret_cast<Target*>(hf); }

std::string LinkRefusal(const std::string& path) {
  return path + " is reached through a symbolic link; it was left untouched";
}
std::string ProtectedRefusal(const std::string& path) {
  return "a stored file would overwrite the cabinet itself (" + path + "); it was left untouched";
}
std::string NotRegularRefusal(const std::string& path) {
  return path + " is not a regular file; it was left untouched";
}

intptr_t CopyFile(CabinetContext& context, const CabinetNotification& n) {
  if (n.psz1 == nullptr) {
    context.m_notifyFailure = "a stored file has no name";
    return kNotifyRefused;
  }
  // Read before '\' is looked for: in a double-byte code page the byte of
  // '\' may end a character.
  std::string name;
  std::string relative;
  if (!context.m_names.Decode(n.psz1, n.attribs, name, context.m_notifyFailure) ||
      !TargetNameFor(name, relative, context.m_notifyFailure)) {
    return kNotifyRefused;
  }
  auto target = std::make_unique<Target>();
  const std::string path = context.m_destFolder + relative;
  switch (target->file.Open(context.m_destFolder, relative, context.m_cabinetIdentity)) {
    case platform::TargetFile::OpenResult::kOpened:
      target->relative = std::move(relative);
      return reinterpret_cast<intptr_t>(target.release());
    case platform::TargetFile::OpenResult::kFailed:
      context.m_notifyFailure = "cannot create " + path + ": " + platform::LastErrorText();
      break;
    case platform::TargetFile::OpenResult::kIsLink:
      context.m_notifyFailure = LinkRefusal(path);
      break;
    case platform::TargetFile::OpenResult::kIsProtected:
      context.m_notifyFailure = ProtectedRefusal(path);
      break;
    case platform::TargetFile::OpenResult::kNotRegular:
      context.m_notifyFailure = NotRegularRefusal(path);
      break;
  }
  return kNotifyRefused;
}

intptr_t CloseFileInfo(CabinetContext& context, const CabinetNotification& n) {
  std::unique_ptr<Target> target(TargetOf(n.hf));
  platform::TargetFile& file = target->file;
  const std::string& path = file.Path();
  // A date or time that cannot be set leaves the file's times as the system
  // set them, and attributes that cannot be set leave the permissions it
  // has; neither fails the file.
  platform::CalendarTime local;
  if (DecodeDosDateTime(n.date, n.time, local)) file.SetLastWriteTimeLocal(local);
  file.ApplyAttributes(n.attribs & kKeptAttributes);

  CabinetExtraction& extraction = *context.m_pExtraction;
  auto armed = std::make_unique<platform::RemoveOnInterrupt>();
  const bool keepArmed = extraction.keepArmed && extraction.keepArmed(target->relative);
  ExtractedFile extracted;
  switch (file.Commit(context.m_bReplaceDiffering, keepArmed ? armed.get() : nullptr)) {
    case platform::TargetFile::CommitResult::kCreated:
      extracted.how = ExtractedFile::How::kCreated;
      break;
    case platform::TargetFile::CommitResult::kIdentical:
      extracted.how = ExtractedFile::How::kIdentical;
      break;
    case platform::TargetFile::CommitResult::kReplaced:
      extracted.how = ExtractedFile::How::kReplaced;
      break;
    case platform::TargetFile::CommitResult::kDiffers:
      context.m_notifyFailure = path + (file.ExistingIsReadOnly() ? " is read-only and" : "") +
                                " holds other bytes than the stored file of that name; it was left untouched (" +
                                kHowToGoOn + ")";
      return kNotifyNothing;
    case platform::TargetFile::CommitResult::kIsLink:
      context.m_notifyFailure = LinkRefusal(path);
      return kNotifyNothing;
    case platform::TargetFile::CommitResult::kIsProtected:
      context.m_notifyFailure = ProtectedRefusal(path);
      return kNotifyNothing;
    case platform::TargetFile::CommitResult::kNotRegular:
      context.m_notifyFailure = NotRegularRefusal(path);
      return kNotifyNothing;
    case platform::TargetFile::CommitResult::kCannotCompare:
      context.m_notifyFailure = "cannot compare " + path + " with the stored file of that name: " +
                                platform::LastErrorText() + "; it was left untouched";
      return kNotifyNothing;
    case platform::TargetFile::CommitResult::kFailed:
      // The system may have dropped written bytes, or the name could not
      // be given: the file cannot pass for extracted.
      context.m_notifyFailure = "cannot put " + path + " in place: " + platform::LastErrorText();
      return kNotifyNothing;
  }
  extracted.name = std::move(target->relative);
  if (keepArmed && extracted.how == ExtractedFile::How::kCreated) extracted.armed = std::move(armed);
  extraction.files.push_back(std::move(extracted));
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
  platform::TargetFile& file = TargetOf(hf)->file;
  if (file.Write(bytes, length)) return true;
  context.m_notifyFailure = "cannot write " + file.Path() + ": " + platform::LastErrorText();
  return false;
}

const std::string& CabinetTargetName(intptr_t hf) { return TargetOf(hf)->relative; }

void AbandonCabinetTarget(intptr_t hf) {
  std::unique_ptr<Target> target(TargetOf(hf));
  target->file.Abandon();
}
