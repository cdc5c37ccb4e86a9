// The kinds of input a batch converts, in one table. Each row gives what
// ends the names of the kind, its converter, the ORG files an entry of it
// writes, how its entries meet the other entries of a batch (its lane
// rule), and the marks its converter may put. The driver dispatches and
// lays out lanes by it; the front ends' lists of what they take (the
// command's filter and help, the dialog's file filter) and the scripts
// beside the command (tools/split_batch.sh, the bash completion) read it or
// are held to it by tests/input_kinds_test.cc. A kind more is a converter
// in a folder of its own and one row here (with its part of CarriedState,
// should it carry something from one file to the next).
#ifndef TESSIVAL_BATCH_INPUT_KINDS_H_
#define TESSIVAL_BATCH_INPUT_KINDS_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/conversion_options.h"
#include "core/conversion_reporter.h"
#include "core/entry_outcome.h"
#include "dbt/convert_dbt_file.h"

// What the driver keeps for its whole life (the dialog's) and hands to every
// conversion: what a kind carries from one of its files to the next.
struct CarriedState {
  // The DBT chain's reader and its two channel sample lists.
  DbtCarryOver dbt;
};

// How the entries of a kind meet the other entries of a batch: entries that
// meet run one after another in list order, on one lane of a batch of
// several threads (batch/batch_lanes.h), and tools/split_batch.sh keeps them
// in one task.
enum class LaneRule {
  // By its kind it meets none (another's rule may still take it in).
  kNone,
  // All entries of the kind are one chain, in list order: each takes over
  // what the one before left (CarriedState).
  kChain,
  // It writes files into the folder it is converted in (its own, or the
  // output folder), and with -f replaces what it finds there: it meets every
  // entry in that folder or below.
  kIntoFolder,
};

struct InputKind {
  // What ends the names of the kind, letters in any case: a dot and
  // kKindLength characters (core/entry_text.h), in lower case.
  std::string_view extension;
  // What an entry of the kind is and gives, for the command's help; a line
  // end between the lines of a longer text.
  std::string_view help;
  // Converts `entry`, which it may rewrite (a cabinet's becomes the path of
  // the pulse record file it held); the outcome is what the driver marks.
  // The output file's CFileException passes on.
  EntryOutcome (*convert)(std::string& entry, IConversionReporter& reporter, const ConversionOptions& options,
                          CarriedState& carried);
  // The ORG files an entry writes: two entries that would write one are
  // both refused (CBatchDriver::MeetingOutputs).
  std::vector<std::string> (*orgFiles)(const std::string& entry, const ConversionOptions& options);
  LaneRule lanes;
  // The outcomes its converter returns besides kUnmarked, each with its
  // mark (core/entry_outcome.h): kConverted, and the failures it marks.
  std::span<const EntryOutcome> marks;
};

// Every kind, in the order that the command's help and messages name them.
std::span<const InputKind> InputKinds();

// The kind whose extension ends `path`, letters in any case; null when it is
// of none: not a waveform file. A name that is nothing but an extension is
// of that kind, as the dialog's filter's "*" matches nothing.
const InputKind* KindOf(std::string_view path);

// The kind's name in the command's report: its extension without the dot
// ("pl1").
std::string_view KindName(const InputKind& kind);

// The extensions in words, in the table's order: ".pl1, .cab or .dbt".
std::string ExtensionsInWords();

// Why an entry of no kind is not converted, naming the kinds there are:
// "not a waveform file (.pl1, .cab or .dbt)".
std::string NotAWaveformFileText();

#endif  // TESSIVAL_BATCH_INPUT_KINDS_H_
