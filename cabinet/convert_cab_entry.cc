#include "cabinet/convert_cab_entry.h"

#include <string_view>

#include "cabinet/cabinet.h"
#include "core/entry_text.h"
#include "pl1/convert_pl1_file.h"
#include "platform/file_ops.h"
#include "platform/read_only_file.h"

namespace {

constexpr const char kPl1Suffix[] = "pl1";
constexpr char kSeparator = '/';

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

// The stored file that is the cabinet's pulse record file `pl1Name`.
ExtractedFile* PulseRecordFileOf(CabinetExtraction& extraction, const std::string& pl1Name) {
  for (ExtractedFile& file : extraction.files) {
    if (NameInTheFolder(file.name) == pl1Name) return &file;
  }
  return nullptr;
}

}  // namespace

EntryOutcome ConvertCabEntry(std::string& entry, IConversionReporter& reporter, const ConversionOptions& options) {
  // The entry's kind characters give way to the pulse record suffix.
  const std::string pl1Path = std::string(WithoutLast(entry, kKindLength)) + kPl1Suffix;
  const size_t slash = entry.rfind(kSeparator);
  const std::string folder = slash == std::string::npos ? std::string() : entry.substr(0, slash + 1);
  const std::string pl1Name = pl1Path.substr(pl1Path.size() < folder.size() ? pl1Path.size() : folder.size());

  // Held until the extracted file is gone, so that another run on the same
  // cabinet cannot extract over it or remove it meanwhile.
  platform::ReadOnlyFile cabinet;
  CabinetExtraction extraction;
  extraction.keepArmed = [&pl1Name](const std::string& name) { return NameInTheFolder(name) == pl1Name; };
  std::string why;
  if (!CCabinet::Hold(cabinet, entry, &why) || !CCabinet().Extract(cabinet, entry, options, extraction, &why)) {
    reporter.ReportProblem(entry, "not extracted: " + why);
    return EntryOutcome::kUnmarked;
  }
  ExtractedFile* pl1 = PulseRecordFileOf(extraction, pl1Name);
  entry = pl1Path;
  const std::string readPath = pl1 != nullptr ? folder + pl1->name : pl1Path;
  // A CFileException passes on and leaves the extracted file in place.
  const EntryOutcome outcome = ConvertPl1File(reporter, readPath, options);
  if (pl1 != nullptr && pl1->how == ExtractedFile::How::kCreated) {
    // A failed deletion is of no consequence to the conversion.
    platform::RemoveFile(readPath);
  }
  return outcome;
}
