/*
 * Binds each input extension to its converter, output names, lane rule and marks in one constant
 * table, which the lookups and message texts below read. KindOf picks a row by the end of a path,
 * and a caller reaches the converter through that row's function pointers. Small adapters give the
 * converters, whose own parameters differ in order and number, one signature. A compile-time check
 * holds the table's extensions to the form that KindOf and KindName rely on.
 */
#include "batch/input_kinds.h"

#include "cabinet/convert_cab_entry.h"
#include "core/entry_text.h"
#include "pl1/convert_pl1_file.h"

namespace {

EntryOutcome ConvertPl1Entry(std::string& entry, IConversionReporter& reporter, const ConversionOptions& options,
                             CarriedState&) {
  return ConvertPl1File(reporter, entry, options);
}

std::vector<std::string> Pl1OrgFiles(const std::string& entry, const ConversionOptions& options) {
  return {Pl1OrgPath(entry, options)};
}

EntryOutcome ConvertCabinetEntry(std::string& entry, IConversionReporter& reporter, const ConversionOptions& options,
                                 CarriedState&) {
  return ConvertCabEntry(entry, reporter, options);
}

// A cabinet's ORG file is that of its pulse record file, named as it is.
std::vector<std::string> CabinetOrgFiles(const std::string& entry, const ConversionOptions& options) {
  return {Pl1OrgPath(entry, options)};
}

// The one adapter that uses the carried state: `carried.dbt` goes from entry to entry, so this
// kind's row must keep LaneRule::kChain.
EntryOutcome ConvertDbtEntry(std::string& entry, IConversionReporter& reporter, const ConversionOptions& options,
                             CarriedState& carried) {
  return ConvertDbtFile(reporter, carried.dbt, entry, options);
}

std::vector<std::string> DbtOrgFiles(const std::string& entry, const ConversionOptions& options) {
  auto [h, l] = DbtOrgPaths(entry, options);
  return {h, l};
}

// A row's `marks` is a span, which owns nothing, so these arrays need static storage to outlive
// the table.
constexpr EntryOutcome kConvertedOnly[] = {EntryOutcome::kConverted};
constexpr EntryOutcome kDbtMarks[] = {EntryOutcome::kConverted, EntryOutcome::kDbtCannotOpen,
                                      EntryOutcome::kDbtCannotView, EntryOutcome::kDbtNoReadBuffer,
                                      EntryOutcome::kDbtNoPayloadBuffer};

constexpr InputKind kKinds[] = {
    {.extension = ".pl1",
     .help = "pulse record file; gives FILE.org",
     .convert = ConvertPl1Entry,
     .orgFiles = Pl1OrgFiles,
     .lanes = LaneRule::kNone,
     .marks = kConvertedOnly},
    {.extension = ".cab",
     .help = "cabinet holding FILE.pl1; extracted into its folder, converted\n"
             "to FILE.org, and the extracted FILE.pl1 removed again",
     .convert = ConvertCabinetEntry,
     .orgFiles = CabinetOrgFiles,
     .lanes = LaneRule::kIntoFolder,
     .marks = kConvertedOnly},
    {.extension = ".dbt",
     .help = "DBT frame stream; gives FILE_H.org and FILE_L.org",
     .convert = ConvertDbtEntry,
     .orgFiles = DbtOrgFiles,
     .lanes = LaneRule::kChain,
     .marks = kDbtMarks},
};

// The removal of entries that share a base name, and the converters' output
// names, cut an entry's last kKindLength characters: every extension is a
// dot and that many more, in lower case, as KindOf compares them.
constexpr bool ExtensionsAreKindLength() {
  for (const InputKind& kind : kKinds) {
    if (kind.extension.size() != kKindLength + 1 || kind.extension[0] != '.') return false;
    for (char c : kind.extension) {
      // An extension written ".PL1" stops the build here, since 'P' differs from its lower case.
      if (c != AsciiLower(c)) return false;
    }
  }
  return true;
}
static_assert(ExtensionsAreKindLength(), "an extension is a dot and kKindLength characters, in lower case");

}  // namespace

std::span<const InputKind> InputKinds() { return kKinds; }

const InputKind* KindOf(std::string_view path) {
  // The first match wins, but as the extensions are all of one length, two different ones cannot
  // both end a path. The pointer returned stays valid for the whole program.
  for (const InputKind& kind : kKinds) {
    if (EndsWithIgnoringAsciiCase(path, kind.extension)) return &kind;
  }
  return nullptr;
}

// The view points into the table's literal, so nothing is copied.
std::string_view KindName(const InputKind& kind) { return kind.extension.substr(1); }

std::string ExtensionsInWords() {
  std::string list;
  for (size_t i = 0; i < std::size(kKinds); ++i) {
    // With three rows, i = 1 gives ", " (2 < 3) and i = 2 gives " or ", as no row follows.
    if (i > 0) list += i + 1 < std::size(kKinds) ? ", " : " or ";
    list += kKinds[i].extension;
  }
  return list;
}

std::string NotAWaveformFileText() { return "not a waveform file (" + ExtensionsInWords() + ")"; }
