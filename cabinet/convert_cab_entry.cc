#include "cabinet/convert_cab_entry.h"

#include <memory>
#include <string_view>
#include <vector>

#include "cabinet/cabinet.h"
#include "cabinet/extraction_note.h"
#include "core/entry_text.h"
#include "core/path_parts.h"
#include "pl1/convert_pl1_file.h"
#include "platform/file_system.h"
#include "platform/interrupt_cleanup.h"
#include "platform/leftover_temporaries.h"
#include "platform/read_only_file.h"
#include "platform/system_error.h"

namespace {

constexpr const char kPl1Suffix[] = "pl1";
// Between the parts of an extracted file's name (stored names are turned
// into such names on every system).
constexpr char kSeparator = '/';
// A cabinet without its pulse record file has its files named, up to this
// many: enough to tell what the cabinet is, few enough for one line.
constexpr size_t kMaxFilesNamed = 20;

// The name of a stored file that lies in the cabinet's folder itself ("."
// and empty parts lead nowhere else); empty for one in a folder below it.
std::string_view NameInTheFolder(std::string_view name) {
  for (;;) {
    if (name.substr(0, 1) == "/") {
      name.remove_prefix(1);
    } else if (name.substr(0, 2) == "./") {
      name.remove_prefix(2);
    } else {
      break;
    }
  }
  return name.find(kSeparator) == std::string_view::npos ? name : std::string_view();
}

// The stored file that is the cabinet's pulse record file `pl1Name`, at
// `pl1Path`: the one of that very name; else the one that the name leads to
// on this file system (one that takes names differing in case for one);
// else the first that differs from it in the case of ASCII letters only.
ExtractedFile* PulseRecordFileOf(CabinetExtraction& extraction, const std::string& pl1Name,
                                 const std::string& pl1Path) {
  std::vector<ExtractedFile*> inTheFolder;
  for (ExtractedFile& file : extraction.files) {
    const std::string_view name = NameInTheFolder(file.name);
    if (name == pl1Name) return &file;
    if (!name.empty()) inTheFolder.push_back(&file);
  }
  platform::ReadOnlyFile atName;
  if (!inTheFolder.empty() && atName.Open(pl1Path, platform::Sharing::kShared)) {
    for (ExtractedFile* file : inTheFolder) {
      if (file->identity.SameAs(atName.Identity())) return file;
    }
  }
  for (ExtractedFile* file : inTheFolder) {
    if (EqualIgnoringAsciiCase(NameInTheFolder(file->name), pl1Name)) return file;
  }
  return nullptr;
}

std::string FilesNamed(const CabinetExtraction& extraction) {
  if (extraction.files.empty()) return "it holds no files";
  std::string text = "its files: ";
  for (size_t i = 0; i < extraction.files.size() && i < kMaxFilesNamed; ++i) {
    if (i > 0) text += ", ";
    text += extraction.files[i].name;
  }
  if (extraction.files.size() > kMaxFilesNamed) {
    text += " and " + std::to_string(extraction.files.size() - kMaxFilesNamed) + " more";
  }
  return text;
}

// Why a cabinet without the pulse record file of its own name was not
// converted. One that holds pulse record files of other names was most
// likely renamed (Windows names a copy "NAME (1).cab"): those are named,
// and so are the files this run extracted and left in `folder`.
std::string WithoutItsPulseRecordFile(const CabinetExtraction& extraction, const std::string& cabinetPath,
                                      const std::string& pl1Name, const std::string& folder) {
  std::string held;
  size_t heldCount = 0;
  std::string left;
  size_t leftCount = 0;
  for (const ExtractedFile& file : extraction.files) {
    if (EndsWithIgnoringAsciiCase(file.name, std::string(".") + kPl1Suffix) && ++heldCount <= kMaxFilesNamed) {
      held += (held.empty() ? "" : ", ") + file.name;
    }
    if (file.how == ExtractedFile::How::kCreated && ++leftCount <= kMaxFilesNamed) {
      left += (left.empty() ? "" : ", ") + file.name;
    }
  }
  if (heldCount > kMaxFilesNamed) held += " and " + std::to_string(heldCount - kMaxFilesNamed) + " more";
  if (leftCount > kMaxFilesNamed) left += " and " + std::to_string(leftCount - kMaxFilesNamed) + " more";
  std::string why = heldCount == 0
                        ? "the cabinet " + cabinetPath + " holds no " + pl1Name + "; " + FilesNamed(extraction)
                        : cabinetPath + " holds " + held + ", not " + pl1Name + "; was it renamed?";
  if (leftCount > 0) {
    why += "; this run extracted and left in " + (folder.empty() ? std::string("./") : folder) + ": " + left;
  }
  return why;
}

// Each temporary that a run which did not finish left, as a warning of its
// own.
void TellLeftoverTemporaries(IConversionReporter& reporter, const std::vector<platform::LeftoverTemporary>& leftovers) {
  for (const platform::LeftoverTemporary& leftover : leftovers) {
    reporter.Warning(leftover.path, ReasonCode::kLeftByEarlierRun, platform::LeftoverTemporaryText(leftover));
  }
}

// What the look at the note that an earlier run left came to.
void TellEarlierRun(IConversionReporter& reporter, const std::vector<CExtractionNote::Finding>& findings) {
  using What = CExtractionNote::Finding::What;
  for (const CExtractionNote::Finding& found : findings) {
    switch (found.what) {
      case What::kRemoved:
        reporter.Warning(found.path, ReasonCode::kLeftByEarlierRun,
                         "removed a file left by an extraction that did not finish");
        break;
      case What::kNotRemoved:
        reporter.Warning(found.path, ReasonCode::kLeftByEarlierRun,
                         "cannot remove this file, left by an extraction that did not finish: " + found.reason);
        break;
      case What::kNoteInUse:
        reporter.Warning(found.path, ReasonCode::kLeftByEarlierRun,
                         "left alone: another run on a cabinet of this name holds this note");
        break;
      case What::kNoteNotOurs:
        reporter.Warning(found.path, ReasonCode::kLeftByEarlierRun, "left as it is: not a note of this user's runs");
        break;
      case What::kNoteUnreadable:
        reporter.Warning(found.path, ReasonCode::kLeftByEarlierRun,
                         "cannot read this note: " + found.reason + "; left as it is");
        break;
    }
  }
}

// Notes the file `name`, made only to be converted, in `note`; a note that
// cannot be written is told.
void NoteMade(IConversionReporter& reporter, CExtractionNote& note, const std::string& folder,
              const std::string& name) {
  std::string why;
  if (!note.Note(name, why)) {
    reporter.Warning(note.Path(), ReasonCode::kCannotRemove,
                     "cannot write this note: " + why + "; should the run not finish, " + folder + name + " stays");
  }
}

// Removes the files this run made only to convert them (those still armed),
// whatever became of the conversion, each noted no more once gone. One that
// stays is told, and the note with it is left for a later run.
void RemoveMadeToConvert(IConversionReporter& reporter, CabinetExtraction& extraction, CExtractionNote& note,
                         const std::string& folder) {
  bool noteLeft = false;
  for (ExtractedFile& file : extraction.files) {
    if (!file.armed) continue;
    const std::string path = JoinedPath(folder, file.name);
    bool removed = platform::RemoveFile(path);
    const std::string reason = removed ? std::string() : platform::LastErrorText();
    if (!removed && !platform::PathExists(path)) removed = true;
    file.armed.reset();
    std::string why;
    if (removed) {
      if (!note.Forget(std::string(NameInTheFolder(file.name)), why)) {
        reporter.Warning(note.Path(), ReasonCode::kCannotRemove, "cannot remove this note: " + why);
      }
    } else if (note.Notes(std::string(NameInTheFolder(file.name)))) {
      noteLeft = true;
      reporter.Warning(path, ReasonCode::kCannotRemove,
                       "cannot remove: " + reason + "; a later run on a cabinet of this name removes it");
    } else {
      reporter.Warning(path, ReasonCode::kCannotRemove, "cannot remove: " + reason);
    }
  }
  if (noteLeft) note.LetGo();
}

}  // namespace

EntryOutcome ConvertCabEntry(std::string& entry, IConversionReporter& reporter, const ConversionOptions& options) {
  // The entry's kind characters give way to the pulse record suffix, in the
  // folder the cabinet is extracted into.
  const std::string pl1Path = options.Placed(std::string(WithoutLast(entry, kKindLength)) + kPl1Suffix);
  const std::string folder(FolderPartOf(pl1Path));
  const std::string pl1Name(LeafOf(pl1Path));

  // Held until the extracted file is gone, so that another run on the same
  // cabinet cannot extract over it or remove it meanwhile.
  platform::ReadOnlyFile cabinet;
  CabinetExtraction extraction;
  extraction.keepArmed = [&pl1Name](const std::string& name) {
    return EqualIgnoringAsciiCase(NameInTheFolder(name), pl1Name);
  };
  extraction.progress = [&reporter, &entry](uint64_t done, uint64_t total) {
    reporter.ExtractionProgress(entry, done, total);
  };
  Reason failure;
  if (!CCabinet::Hold(cabinet, entry, failure)) {
    reporter.ReportProblem(entry, failure.code, "not extracted: " + failure.text);
    return EntryOutcome::kUnmarked;
  }
  // What a run on a cabinet of this name left unfinished here goes first:
  // this extraction would make it again. Held from here on, the cabinet
  // keeps every other run on it from the note.
  CExtractionNote note(folder, pl1Name);
  TellEarlierRun(reporter, note.ClearEarlierRun());
  // Noted as soon as it has its name: a run that does not get as far as
  // removing it leaves the next one the note.
  extraction.placed = [&reporter, &note, &folder](const ExtractedFile& file) {
    NoteMade(reporter, note, folder, std::string(NameInTheFolder(file.name)));
  };
  extraction.removed = [&reporter, &note](const ExtractedFile& file) {
    std::string why;
    if (!note.Forget(std::string(NameInTheFolder(file.name)), why)) {
      reporter.Warning(note.Path(), ReasonCode::kCannotRemove, "cannot write this note: " + why);
    }
  };
  const bool extracted = CCabinet().Extract(cabinet, entry, options, extraction, failure);
  TellLeftoverTemporaries(reporter, extraction.leftovers);
  TellLeftoverTemporaries(reporter, note.Leftovers());
  if (!extracted) {
    reporter.ReportProblem(entry, failure.code, "not extracted: " + failure.text);
    // Files put in place before the failure stay, but for those made only
    // to be converted, which they will not be.
    std::vector<std::string> staying;
    for (const ExtractedFile& file : extraction.files) {
      if (!file.armed) staying.push_back(folder + file.name);
    }
    RemoveMadeToConvert(reporter, extraction, note, folder);
    if (!staying.empty()) reporter.CabinetExtracted(entry, std::string(), staying);
    return EntryOutcome::kUnmarked;
  }
  extraction.progress = nullptr;
  extraction.placed = nullptr;
  extraction.removed = nullptr;
  ExtractedFile* pl1 = PulseRecordFileOf(extraction, pl1Name, pl1Path);
  // One whose name only the file system matches was not kept armed while
  // the cabinet was read: it is from now on.
  if (pl1 != nullptr && pl1->how == ExtractedFile::How::kCreated && !pl1->armed) {
    pl1->armed = std::make_unique<platform::RemoveOnInterrupt>(folder + pl1->name);
    NoteMade(reporter, note, folder, std::string(NameInTheFolder(pl1->name)));
  }
  // Only the file that is read goes again, so only it stays armed and
  // noted.
  std::string others;
  size_t otherCount = 0;
  std::vector<std::string> staying;
  for (ExtractedFile& file : extraction.files) {
    if (&file == pl1) continue;
    staying.push_back(folder + file.name);
    if (file.armed) {
      file.armed.reset();
      std::string why;
      if (!note.Forget(std::string(NameInTheFolder(file.name)), why)) {
        reporter.Warning(note.Path(), ReasonCode::kCannotRemove, "cannot write this note: " + why);
      }
    }
    if (++otherCount <= kMaxFilesNamed) others += (others.empty() ? "" : ", ") + file.name;
  }
  if (otherCount > kMaxFilesNamed) others += " and " + std::to_string(otherCount - kMaxFilesNamed) + " more";
  // (A cabinet without the file is named with its files as it fails.)
  if (pl1 != nullptr && !others.empty()) {
    reporter.Warning(entry, ReasonCode::kFilesStay,
                     "its other files stay in " + (folder.empty() ? std::string("./") : folder) + ": " + others);
  }
  const std::string cabinetPath = entry;
  entry = pl1Path;
  const std::string readPath = pl1 != nullptr ? folder + pl1->name : pl1Path;
  // The pulse record file is placed already: its ORG file goes beside it,
  // where an output folder keeping the inputs' paths would place it again.
  ConversionOptions pl1Options = options;
  if (options.relative) {
    pl1Options.relative = false;
    pl1Options.outputFolder = folder;
  }
  // No member without its pulse record file (told below, once its
  // conversion has failed).
  reporter.CabinetExtracted(cabinetPath, pl1 != nullptr ? readPath : std::string(), staying);
  EntryOutcome outcome;
  try {
    outcome = ConvertPl1FileAs(reporter, readPath, entry, pl1Options);
  } catch (...) {
    // A CFileException ends the batch; the extracted file goes first.
    RemoveMadeToConvert(reporter, extraction, note, folder);
    throw;
  }
  if (pl1 == nullptr && !IsConverted(outcome) && !platform::PathExists(pl1Path)) {
    reporter.ReportProblem(entry, ReasonCode::kMemberMissing,
                           WithoutItsPulseRecordFile(extraction, cabinetPath, pl1Name, folder));
  }
  RemoveMadeToConvert(reporter, extraction, note, folder);
  return outcome;
}
