#include "cabinet/cabinet_notify.h"

#include <memory>

#include "cabinet/dos_attributes.h"
#include "cabinet/dos_date_time.h"
#include "cabinet/extraction_target.h"
#include "cabinet/stored_name.h"
#include "core/path_parts.h"
#include "platform/file_system.h"
#include "platform/system_error.h"

namespace {

// The close-file-info answer for a file that is complete.
constexpr intptr_t kNotifyDone = 1;
// The answer that does nothing, or aborts a close-file-info.
constexpr intptr_t kNotifyNothing = 0;

// How the user goes on after a file of other bytes stopped the extraction.
// Said of a file of other bytes that may be replaced: what -f would do to it.
constexpr const char kHowToGoOn[] = "move it away, or use -f, which replaces your file with the cabinet's; yours is "
                                    "lost";
// Said of a read-only one, which -f keeps too.
constexpr const char kHowToGoOnReadOnly[] = "move it away, or make it writable if the cabinet's is to replace it";

// The open handle of one file being extracted: the target file and the name
// it is told by.
struct Target {
  ExtractionTarget file;
  std::string relative;
  // The name of a file this extraction wrote that the target's name leads
  // to as well; empty when it leads to none.
  std::string writtenAs;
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

// The file this extraction put in place (created or replaced) or found in
// place with the stored bytes, that is `identity`; null when none is. A
// file found in place is the stored file all the same: a later stored file
// of other bytes at its name is the name stored twice, not the user's file
// in the way (and -f must not replace it).
const ExtractedFile* WrittenFile(const CabinetExtraction& extraction, const platform::FileIdentity& identity) {
  for (const ExtractedFile& file : extraction.files) {
    if (file.identity.SameAs(identity)) return &file;
  }
  return nullptr;
}

// The failure of a stored file of other bytes than the file `earlierName`
// that this extraction wrote, whose name leads there too (the same name
// stored twice, or one the file system takes for it): one file cannot hold
// both, and which was meant cannot be told, so the earlier one goes again
// when the extraction created it.
std::string OneFileForTwoNames(CabinetContext& context, const std::string& earlierName, const std::string& laterName) {
  std::vector<ExtractedFile>& files = context.m_pExtraction->files;
  std::string kept;
  for (auto file = files.begin(); file != files.end(); ++file) {
    if (file->name != earlierName) continue;
    const std::string path = JoinedPath(context.m_destFolder, file->name);
    if (file->how == ExtractedFile::How::kCreated && platform::RemoveFile(path)) {
      CabinetExtraction& extraction = *context.m_pExtraction;
      if (file->armed && extraction.removed) extraction.removed(*file);
      files.erase(file);  // disarmed with it
    } else {
      kept = path;
    }
    break;
  }
  const std::string folder = context.m_destFolder.empty() ? std::string(".") + kJoinSeparator : context.m_destFolder;
  const std::string what =
      earlierName == laterName
          ? "the cabinet holds two files named " + earlierName + " of different bytes"
          : "the cabinet's " + earlierName + " and " + laterName +
                " differ, but the file system takes both names for one file in " + folder;
  return what + (kept.empty() ? "; neither was kept" : "; " + kept + " holds the first");
}

intptr_t CopyFile(CabinetContext& context, const CabinetNotification& n) {
  if (n.psz1 == nullptr) {
    context.m_notifyFailure = {ReasonCode::kStoredNameRefused, "a stored file has no name"};
    return kNotifyRefused;
  }
  // Read before '\' is looked for: in a double-byte code page the byte of
  // '\' may end a character.
  std::string name;
  std::string relative;
  context.m_notifyFailure.code = ReasonCode::kStoredNameRefused;
  if (!context.m_names.Decode(n.psz1, n.attribs, name, context.m_notifyFailure.text) ||
      !TargetNameFor(name, relative, context.m_notifyFailure.text)) {
    return kNotifyRefused;
  }
  const std::string path = JoinedPath(context.m_destFolder, relative);
  for (const std::string& reserved : context.m_reservedNames) {
    if (platform::NameKeyOf(path) == platform::NameKeyOf(reserved)) {
      context.m_notifyFailure = {ReasonCode::kNamesMeet, "the stored file " + relative + " would take the name of " +
                                                             reserved +
                                                             ", which this run's report takes at its end; it was "
                                                             "not extracted"};
      return kNotifyRefused;
    }
  }
  auto target = std::make_unique<Target>();
  const ExtractionTarget::OpenResult opened =
      target->file.Open(context.m_destFolder, relative, context.m_cabinetIdentity);
  const std::string reason = platform::LastErrorText();
  std::vector<platform::LeftoverTemporary>& leftovers = context.m_pExtraction->leftovers;
  leftovers.insert(leftovers.end(), target->file.Leftovers().begin(), target->file.Leftovers().end());
  switch (opened) {
    case ExtractionTarget::OpenResult::kOpened:
      if (const ExtractedFile* written = WrittenFile(*context.m_pExtraction, target->file.ExistingIdentity())) {
        target->writtenAs = written->name;
      }
      target->relative = std::move(relative);
      return reinterpret_cast<intptr_t>(target.release());
    case ExtractionTarget::OpenResult::kFailed:
      context.m_notifyFailure = {ReasonCode::kCannotCreate, "cannot create " + path + ": " + reason};
      break;
    case ExtractionTarget::OpenResult::kIsLink:
      context.m_notifyFailure = {ReasonCode::kSymbolicLink, LinkRefusal(path)};
      break;
    case ExtractionTarget::OpenResult::kIsProtected:
      context.m_notifyFailure = {ReasonCode::kIsInput, ProtectedRefusal(path)};
      break;
    case ExtractionTarget::OpenResult::kNotRegular:
      context.m_notifyFailure = {ReasonCode::kNotRegularFile, NotRegularRefusal(path)};
      break;
  }
  return kNotifyRefused;
}

intptr_t CloseFileInfo(CabinetContext& context, const CabinetNotification& n) {
  std::unique_ptr<Target> target(TargetOf(n.hf));
  ExtractionTarget& file = target->file;
  const std::string& path = file.Path();
  // A date or time that cannot be set leaves the file's times as the system
  // set them, and attributes that cannot be set leave the permissions it
  // has; neither fails the file.
  platform::CalendarTime local;
  if (DecodeDosDateTime(n.date, n.time, local)) file.SetLastWriteTimeLocal(local);
  file.ApplyAttributes(KeptAttributes(n.attribs));

  CabinetExtraction& extraction = *context.m_pExtraction;
  auto armed = std::make_unique<platform::RemoveOnInterrupt>();
  const bool keepArmed = extraction.keepArmed && extraction.keepArmed(target->relative);
  // A file written earlier is never replaced by another stored file.
  const bool written = !target->writtenAs.empty();
  // A temporary that cannot be removed (its folder turned read-only, say)
  // is named after what failed.
  const auto Refused = [&context, &file](ReasonCode code, const std::string& failure) {
    const std::string& left = file.LeftBehindText();
    context.m_notifyFailure = {code, left.empty() ? failure : failure + "; " + left};
    return kNotifyNothing;
  };
  ExtractedFile extracted;
  switch (file.Commit(context.m_bReplaceDiffering && !written, keepArmed ? armed.get() : nullptr)) {
    case ExtractionTarget::CommitResult::kCreated:
      extracted.how = ExtractedFile::How::kCreated;
      break;
    case ExtractionTarget::CommitResult::kIdentical:
      // The file written earlier under the other name: listed once.
      if (written) return kNotifyDone;
      extracted.how = ExtractedFile::How::kIdentical;
      break;
    case ExtractionTarget::CommitResult::kReplaced:
      extracted.how = ExtractedFile::How::kReplaced;
      break;
    case ExtractionTarget::CommitResult::kDiffers:
      if (written) {
        return Refused(ReasonCode::kNamesMeet, OneFileForTwoNames(context, target->writtenAs, target->relative));
      }
      return Refused(ReasonCode::kDiffers,
                     path + (file.ExistingIsReadOnly() ? " is read-only and" : "") +
                         " holds other bytes than the stored file of that name; it was left untouched (" +
                         (file.ExistingIsReadOnly() ? kHowToGoOnReadOnly : kHowToGoOn) + ")");
    case ExtractionTarget::CommitResult::kIsLink:
      return Refused(ReasonCode::kSymbolicLink, LinkRefusal(path));
    case ExtractionTarget::CommitResult::kIsProtected:
      return Refused(ReasonCode::kIsInput, ProtectedRefusal(path));
    case ExtractionTarget::CommitResult::kNotRegular:
      return Refused(ReasonCode::kNotRegularFile, NotRegularRefusal(path));
    case ExtractionTarget::CommitResult::kWrittenThisRun:
      return Refused(ReasonCode::kWrittenThisRun,
                     path +
                         " was written by this run already, for another input, and holds other bytes than the "
                         "stored file of that name; it was left as it is");
    case ExtractionTarget::CommitResult::kCannotCompare:
      return Refused(ReasonCode::kCannotRead, "cannot compare " + path + " with the stored file of that name: " +
                                                  platform::LastErrorText() + "; it was left untouched");
    case ExtractionTarget::CommitResult::kFailed:
      // The system may have dropped written bytes, or the name could not
      // be given: the file cannot pass for extracted.
      return Refused(ReasonCode::kWriteFailed, "cannot put " + path + " in place: " + platform::LastErrorText());
  }
  extracted.name = std::move(target->relative);
  extracted.identity = file.PlacedIdentity();
  if (keepArmed && extracted.how == ExtractedFile::How::kCreated) extracted.armed = std::move(armed);
  extraction.files.push_back(std::move(extracted));
  if (extraction.files.back().armed && extraction.placed) extraction.placed(extraction.files.back());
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
  ExtractionTarget& file = TargetOf(hf)->file;
  if (file.Write(bytes, length)) return true;
  context.m_notifyFailure = {ReasonCode::kWriteFailed,
                             "cannot write " + file.Path() + ": " + platform::LastErrorText()};
  return false;
}

const std::string& CabinetTargetName(intptr_t hf) { return TargetOf(hf)->relative; }

void AbandonCabinetTarget(intptr_t hf) {
  std::unique_ptr<Target> target(TargetOf(hf));
  target->file.Abandon();
}
