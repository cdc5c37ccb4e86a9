#include "cabinet/convert_cab_entry.h"

#include "cabinet/cabinet.h"
#include "core/entry_text.h"
#include "pl1/convert_pl1_file.h"
#include "platform/file_ops.h"

namespace {

constexpr const char kPl1Suffix[] = "pl1";

}  // namespace

EntryOutcome ConvertCabEntry(std::string& entry, IConversionReporter& reporter, const ConversionOptions& options) {
  // The entry's kind characters give way to the pulse record suffix.
  const std::string pl1Path = std::string(WithoutLast(entry, kKindLength)) + kPl1Suffix;
  // A pulse record file that was there before the extraction is the user's:
  // it is converted, but never deleted afterwards.
  const bool pl1Existed = platform::PathExists(pl1Path);

  CCabinet cabinet;
  std::string why;
  if (!cabinet.Extract(entry, options, &why)) {
    reporter.ReportProblem(entry, "not extracted: " + why);
    return EntryOutcome::kUnmarked;
  }
  entry = pl1Path;
  // A CFileException passes on and leaves the extracted file in place.
  const EntryOutcome outcome = ConvertPl1File(reporter, entry, options);
  // A failed deletion is of no consequence to the conversion.
  if (!pl1Existed) platform::RemoveFile(entry);
  return outcome;
}
