// The half of cli/plot_command.h that draws (plot/plot_org_file.h).
#include "cli/plot_command.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_front_end.h"
#include "cli/option_parser.h"
#include "cli/picture_index.h"
#include "cli/plotter.h"
#include "batch/batch_error.h"
#include "batch/report_file.h"
#include "core/path_parts.h"
#include "core/reason.h"
#include "platform/file_system.h"
#include "platform/interrupt_cleanup.h"
#include "platform/system_error.h"
#include "platform/leftover_temporaries.h"
#include "plot/plot_org_file.h"

namespace {

// A request for help also ends with this status.
constexpr int kExitAllWritten = 0;
constexpr int kExitSomeNotWritten = 1;
// Returned only before the first picture is begun: for bad arguments, an unusable output folder, a
// plotter that is not ready, or a page that would replace a file of the run.
constexpr int kExitUsage = 2;

// The limits are spelled out by hand here, while ParseLines takes its limit from kMaxStripCount,
// so a change there has to be carried into this text.
constexpr const char kPlotHelp[] =
    "Usage: " TESSIVAL_COMMAND " plot [OPTION]... FILE.org...\n"
    "Draw a picture of each ORG file, written beside it: FILE.png (or FILE.svg).\n"
    "\n"
    "Each line of the file becomes a waveform strip, in file order: its samples\n"
    "(field 21) across, labelled with its record number, date and time, fields\n"
    "8 to 10 and the range of its values. A line without samples shows as an\n"
    "empty strip. A malformed line (not 36 fields, a sample that is not a\n"
    "number) is skipped with a warning naming its line number; the picture says\n"
    "how many were skipped and how many lines were left out. Above the strips,\n"
    "an overview shows every line's least and greatest value in file order,\n"
    "with the lines drawn marked. A picture already there is replaced only once\n"
    "the new one is complete.\n"
    "\n"
    "  -d, --output-dir=DIR  write the pictures into DIR (which must exist)\n"
    "  -f, --force           replace a symbolic link at a picture's name (the link)\n"
    "      --format=FORMAT   png (the default) or svg\n"
    "      --index=FILE      also write the page FILE (FILE.html) that shows every\n"
    "                        picture of this run, with its lines drawn, those left\n"
    "                        out and its warnings\n"
    "      --lines=N         draw at most N lines (1 to 500; default 32), or with\n"
    "                        N as FROM-TO, lines FROM to TO (from 1; at most 500)\n"
    "      --pair            draw NAME_H.org with NAME_L.org into NAME.png, line by\n"
    "                        line in two colours (a file without its partner is\n"
    "                        drawn alone, with a warning)\n"
    "      --scale=SCALE     strip (the default): each strip from its own least to\n"
    "                        its greatest value; common: one scale for all strips\n"
    "  -q, --quiet           print no warnings; only errors\n"
    "  -h, --help            display this help and exit\n"
    "\n"
    "Exit status:\n"
    "  0  every picture was written\n"
    "  1  some picture was not (the reason is on stderr)\n"
    "  2  usage error\n";

// Counted from 0, which keeps them apart from kOptionError (-1) in the same switch.
enum OptionId { kOutputDir, kForce, kFormat, kIndex, kLines, kPair, kScale, kQuiet, kHelpOption };

// An option needs its id above, a row here, a case in RunPlotCommand and a line in kPlotHelp. The
// switch there has no default, so an id without a case would be accepted and ignored.
const std::vector<OptionDef> kOptions = {
    {kOutputDir, "output-dir", 'd', true}, {kForce, "force", 'f', false}, {kFormat, "format", 0, true},
    {kIndex, "index", 0, true},            {kLines, "lines", 0, true},    {kPair, "pair", 0, false},
    {kScale, "scale", 0, true},
    {kQuiet, "quiet", 'q', false},         {kHelpOption, "help", 'h', false},
};

// Returns the exit status so that a caller can report and leave in one statement.
int UsageError(ITextOutput& err, const std::string& message) {
  err.Write("tessival: plot: " + message + "\nTry '" TESSIVAL_COMMAND " plot --help' for more information.\n");
  return kExitUsage;
}

// One picture to draw: of an ORG file, or with --pair of NAME_H.org
// with NAME_L.org.
struct PlotJob {
  // In a pair this is the NAME_H.org file, whichever of the two was named.
  std::string org;
  std::string partner;  // empty: drawn alone
  // Kept here because PlotJobsOf has no reporter; whoever runs the job gives the warning just
  // before drawing.
  std::string alone;    // why a channel's file is drawn alone, a warning; or empty
};

// The pictures of `orgPaths`, in order: with `pair`, NAME_H.org and
// NAME_L.org become one, whichever of them is named (the other taken from
// beside it when it is not named too); a channel's file without its partner
// is drawn alone, with a warning. Files of other names are drawn alone.
std::vector<PlotJob> PlotJobsOf(const std::vector<std::string>& orgPaths, bool pair) {
  std::vector<PlotJob> jobs;
  // Marks the paths already used as the partner of an earlier one. With a_H.org, b.org, a_L.org
  // and `pair`, the jobs are a_H.org with a_L.org, then b.org; the third path is passed over.
  std::vector<bool> taken(orgPaths.size(), false);
  for (size_t i = 0; i < orgPaths.size(); ++i) {
    if (taken[i]) continue;
    const std::string& path = orgPaths[i];
    const std::string partner = pair ? PartnerNameOf(path) : std::string();
    // Empty without `pair`, and for a name that has no partner: a plain job, with no warning.
    if (partner.empty()) {
      jobs.push_back({path, {}, {}});
      continue;
    }
    // Only later paths need searching: an earlier partner had its own turn and looked for this
    // file then.
    const auto named = std::find(orgPaths.begin() + static_cast<ptrdiff_t>(i) + 1, orgPaths.end(), partner);
    if (named != orgPaths.end()) {
      taken[static_cast<size_t>(named - orgPaths.begin())] = true;
    } else if (!platform::PathExists(partner)) {
      jobs.push_back({path, {}, "drawn alone: no " + std::string(LeafOf(partner)) + " beside it to pair it with"});
      continue;
    }
    // The channel's letter stands before the extension, so that is cut off first. The subtraction
    // needs a path at least as long as kOrgExtension, which this code takes from PartnerNameOf
    // having found a partner.
    const bool high = EndsWithChannel(std::string_view(path).substr(0, path.size() - kOrgExtension.size()), 'H');
    jobs.push_back(high ? PlotJob{path, partner, {}} : PlotJob{partner, path, {}});
  }
  return jobs;
}

// Why each picture of `jobs` is not drawn, if it is not: two that would
// write one picture (x/a.org and y/a.org into one folder; z and z.org) are
// both refused, as conversions that would write one ORG file are, rather
// than the second silently replacing the first's picture.
std::vector<std::optional<Reason>> MeetingPictures(const std::vector<PlotJob>& jobs, const PlotSettings& settings) {
  // From each picture's file to the jobs that would write it, by index. The keys compare names as
  // the files they name, so two spellings of one picture can meet.
  std::map<platform::NameKey, std::vector<size_t>> writers;
  platform::NameKeys keys;
  std::vector<std::string> pictures;
  std::vector<std::string> orgPaths;
  for (size_t i = 0; i < jobs.size(); ++i) {
    // The last argument says that the job is a pair, whose picture is named differently from that
    // of the same file drawn alone.
    pictures.push_back(PictureNameFor(jobs[i].org, settings, !jobs[i].partner.empty()));
    orgPaths.push_back(jobs[i].partner.empty() ? jobs[i].org : jobs[i].org + " with " + jobs[i].partner);
    writers[keys.Of(pictures.back())].push_back(i);
  }
  // Runs parallel to `jobs`: refusals[i] belongs to jobs[i], and an empty one means that the job
  // may be drawn.
  std::vector<std::optional<Reason>> refusals(jobs.size());
  for (const auto& [key, those] : writers) {
    if (those.size() < 2) continue;
    // Each job's message names the others and not itself. With p, q and r meeting, p is told that
    // "q and r would write the same picture" and that "none of them is drawn"; with two, it reads
    // "neither is drawn".
    for (size_t i : those) {
      std::string others;
      for (size_t j : those) {
        if (j != i) others += (others.empty() ? "" : " and ") + orgPaths[j];
      }
      refusals[i] =
          Reason{ReasonCode::kNamesMeet, "not drawn: " + others + " would write the same picture " + pictures[i] +
                                             "; " + (those.size() == 2 ? "neither is" : "none of them is") + " drawn"};
    }
  }
  return refusals;
}

// Why the page of --index cannot be `pagePath`: it names one of the ORG
// files drawn or one of the pictures this run writes (compared as the
// files they name); nothing when it can.
std::optional<std::string> WhyNotThePage(const std::string& pagePath, const std::vector<PlotJob>& jobs,
                                         const PlotSettings& settings) {
  platform::NameKeys keys;
  const platform::NameKey page = keys.Of(pagePath);
  for (const PlotJob& job : jobs) {
    // A job drawn alone has an empty partner, which is no file name and must not be turned into a
    // key.
    for (const std::string* org : {&job.org, &job.partner}) {
      if (!org->empty() && keys.Of(*org) == page) return "it is the ORG file " + *org;
    }
    // Named by the same call as in MeetingPictures, so that the page is compared with the names
    // the run would use.
    const std::string picture = PictureNameFor(job.org, settings, !job.partner.empty());
    if (keys.Of(picture) == page) return "it is the picture " + picture + " of " + job.org;
  }
  return std::nullopt;
}

// A line number: digits only, 1 to 2^64 - 1.
bool ParseLineNumber(std::string_view text, uint64_t& number) {
  // Digits only, so signs and spaces are refused, and `c - '0'` below stays within 0 to 9.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  uint64_t value = 0;
  for (const char c : text) {
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently. At
    // 1844674407370955161 a further 5 still fits, making 2^64 - 1, while a further 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  // Lines count from 1. Leading zeros are fine: "007" is 7. `number` is written only on success.
  if (value == 0) return false;
  number = value;
  return true;
}

// "N", 1 to kMaxStripCount; or "FROM-TO", FROM to TO, at most
// kMaxStripCount lines.
bool ParseLines(const std::string& text, PlotSettings& settings) {
  // The first dash splits the text. "5-" and "-5" leave one side empty and "1-2-3" leaves a dash
  // in the second, all of which ParseLineNumber refuses.
  const size_t dash = text.find('-');
  uint64_t first = 0;
  uint64_t last = 0;
  if (dash == std::string::npos) {
    if (!ParseLineNumber(text, last) || last > kMaxStripCount) return false;
    // 0 means that no range was given; setting it also undoes an earlier --lines=FROM-TO, as the
    // last option counts.
    settings.firstLine = 0;
  } else {
    // The order of the tests matters: `last < first` comes before the subtraction, which could
    // wrap otherwise. The difference is compared instead of the count, so that adding 1 cannot
    // overflow.
    if (!ParseLineNumber(std::string_view(text).substr(0, dash), first) ||
        !ParseLineNumber(std::string_view(text).substr(dash + 1), last) || last < first ||
        last - first >= kMaxStripCount) {
      return false;
    }
    settings.firstLine = first;
    // Both ends are included: "10-41" sets firstLine to 10 and stripLimit to 32.
    last = last - first + 1;
  }
  settings.stripLimit = static_cast<size_t>(last);
  return true;
}

// What each ORG file named came to, for the page (--index): what the
// command's front end is told passes through, and is kept.
class IndexedReporter : public IConversionReporter {
 public:
  // Holds references only, so the front end and the entry must outlive it, and the entry must not
  // move meanwhile.
  IndexedReporter(IConversionReporter& shown, IndexEntry& entry) : m_shown(shown), m_entry(entry) {}
  void ShowSystemError(const std::string& path, ReasonCode code, const std::string& text) override {
    // Problems keep their path on the page, unlike warnings about the entry's own file.
    m_entry.problems.push_back(path + ": " + text);
    m_shown.ShowSystemError(path, code, text);
  }
  void ReportProblem(const std::string& path, ReasonCode code, const std::string& message) override {
    m_entry.problems.push_back(path + ": " + message);
    m_shown.ReportProblem(path, code, message);
  }
  void Warning(const std::string& path, ReasonCode code, const std::string& message) override {
    // The section's heading already names orgPath, so only a warning about another path, such as
    // the partner's, carries its name. The entry's orgPath must therefore be set before the first
    // warning arrives.
    m_entry.warnings.push_back(path == m_entry.orgPath ? message : path + ": " + message);
    m_shown.Warning(path, code, message);
  }

 private:
  IConversionReporter& m_shown;
  IndexEntry& m_entry;
};

// Writes the page as every output is written (temporary, then rename; a
// link at its name refused unless --force), never over one of the ORG
// files it shows. Its problems go to `frontEnd`, after the pictures'.
bool WriteIndex(const std::string& pagePath, const std::vector<IndexEntry>& entries, bool force,
                CCliFrontEnd& frontEnd) {
  // LinkFromPage needs it to resolve names given relative to it; without it no link could be
  // worked out, so nothing is written.
  const std::string current = platform::CurrentFolder();
  if (current.empty()) {
    frontEnd.ReportProblem(pagePath, ReasonCode::kCannotCreate, "cannot write the page: " + platform::LastErrorText());
    return false;
  }
  const platform::FileIdentity page = platform::IdentityOfNamedFile(pagePath);
  for (const IndexEntry& entry : entries) {
    if (platform::IdentityOfNamedFile(entry.orgPath).SameAs(page)) {
      frontEnd.ReportProblem(pagePath, ReasonCode::kIsInput, "cannot write the page: it would be " + entry.orgPath +
                                           ", one of the ORG files drawn; it was left untouched");
      return false;
    }
  }
  CReportFile file;
  std::string why;
  const bool opened = file.Open(pagePath, force, why);
  // Told before the result of Open is looked at, so the warnings appear whether or not the page
  // could be opened.
  for (const platform::LeftoverTemporary& leftover : file.Leftovers()) {
    frontEnd.Warning(leftover.path, ReasonCode::kLeftByEarlierRun, platform::LeftoverTemporaryText(leftover));
  }
  if (!opened) {
    frontEnd.ReportProblem(pagePath, ReasonCode::kCannotCreate, "cannot write the page: " + why);
    return false;
  }
  // A failed write arrives as an exception; it is turned into a message and false here, so that
  // the command can still end with its ordinary exit status.
  try {
    file.WriteAndClose(IndexPage(pagePath, current, entries));
  } catch (const CBatchFileError& e) {
    frontEnd.Diagnose(std::string(e.what()) + " (the page was not written)");
    return false;
  }
  return true;
}

}  // namespace

bool PlottingAvailable() { return true; }

std::string PlotPictureNameFor(const std::string& orgPath, bool pair) {
  const std::string partner = pair ? PartnerNameOf(orgPath) : std::string();
  // Default settings, matching MakePlotHook, which changes nothing but `force`. If the hook were
  // given another format or folder, the names made here would have to follow.
  if (partner.empty()) return PictureNameFor(orgPath, PlotSettings{});
  // Either channel's file names the pair's picture, NAME.png.
  const bool high = EndsWithChannel(std::string_view(orgPath).substr(0, orgPath.size() - kOrgExtension.size()), 'H');
  return PictureNameFor(high ? orgPath : partner, PlotSettings{}, true);
}

const char* PlotOptionHelp() {
  return "      --pair            with --plot: draw a DBT file's NAME_H.org and NAME_L.org\n"
         "                        together, into NAME.png\n"
         "      --plot            after each file is converted, draw a picture of each\n"
         "                        ORG file beside it (NAME.png; see '" TESSIVAL_COMMAND " plot --help')\n";
}

std::shared_ptr<CPlotter> PreparePlotting(std::string& problem) {
  // Shared, because the hook made from it keeps its own hold on it. `problem` is written only when
  // null is returned.
  auto plotter = std::make_shared<CPlotter>();
  if (plotter->Ready()) return plotter;
  problem = plotter->Problem();
  return nullptr;
}

PlotHook MakePlotHook(std::shared_ptr<CPlotter> plotter, bool force, bool pair, IConversionReporter& reporter) {
  PlotSettings settings;
  settings.force = force;
  // The plotter is captured by shared pointer and so lives as long as the hook; the reporter is
  // captured by reference and must outlive it. The settings are a copy.
  return [plotter, settings, pair, &reporter](const std::vector<std::string>& orgPaths) {
    bool all = true;
    for (const PlotJob& job : PlotJobsOf(orgPaths, pair)) {
      if (!job.alone.empty()) reporter.Warning(job.org, ReasonCode::kDrawnAlone, job.alone);
      // A failure is remembered but does not stop the loop, so the remaining pictures are still
      // tried. No summary is asked for, as no page is made here.
      if (!plotter->Plot(job.org, settings, reporter, nullptr, job.partner)) all = false;
    }
    return all;
  };
}

int RunPlotCommand(const std::vector<std::string>& args, ITextOutput& out, ITextOutput& err) {
  const ParsedArguments parsed = ParseArguments(args, kOptions);
  PlotSettings settings;
  CliSettings cli;
  bool outputDirGiven = false;
  bool pair = false;
  std::string indexPath;
  // Taken in the order given: a repeated option overrides the earlier one, and the first error or
  // --help ends the command at once.
  for (const ParsedOption& option : parsed.options) {
    switch (option.id) {
      case kOptionError:
        return UsageError(err, option.value);
      case kOutputDir:
        // Tells an empty DIR from no option at all: the empty one has to be checked and refused
        // below, not taken as the default place beside each file.
        outputDirGiven = true;
        settings.outputFolder = option.value;
        break;
      case kForce:
        settings.force = true;
        break;
      case kFormat:
        if (option.value == "png") {
          settings.format = PictureFormat::kPng;
        } else if (option.value == "svg") {
          settings.format = PictureFormat::kSvg;
        } else {
          return UsageError(err, "invalid picture format '" + option.value + "' (png or svg)");
        }
        break;
      case kIndex:
        // An empty indexPath means below that no page is wanted, so an empty name would be dropped
        // without a word.
        if (option.value.empty()) return UsageError(err, "--index: empty name of the page");
        indexPath = option.value;
        break;
      case kLines:
        if (!ParseLines(option.value, settings)) {
          return UsageError(err, "invalid number of lines '" + option.value + "' (N, 1 to " +
                                     std::to_string(kMaxStripCount) + ", or FROM-TO, at most " +
                                     std::to_string(kMaxStripCount) + " lines from line 1 on)");
        }
        break;
      case kScale:
        if (option.value == "strip") {
          settings.scale = PictureScale::kStrip;
        } else if (option.value == "common") {
          settings.scale = PictureScale::kCommon;
        } else {
          return UsageError(err, "invalid scale '" + option.value + "' (strip or common)");
        }
        break;
      case kPair:
        pair = true;
        break;
      case kQuiet:
        // Goes to the front end only. IndexedReporter records warnings regardless, so the page
        // lists them even with --quiet.
        cli.quiet = true;
        break;
      case kHelpOption:
        out.Write(kPlotHelp);
        return kExitAllWritten;
    }
  }
  // Tested after all options, so that --help is answered without a file.
  if (parsed.operands.empty()) return UsageError(err, "missing ORG file operand");
  if (outputDirGiven) {
    // A reference, so the separator added below ends up in the settings that name the pictures.
    std::string& dir = settings.outputFolder;
    if (!platform::IsFolder(dir)) {
      err.Write("tessival: " + (dir.empty() ? std::string("''") : dir) +
                ": cannot use as the output folder: " + platform::LastErrorText() + "\n");
      return kExitUsage;
    }
    // Reading the last character needs a name that is not empty, which rests on IsFolder having
    // turned an empty one away.
    if (!IsFolderSeparator(dir.back())) dir += kJoinSeparator;
  }
  // Before the drawing module can start a thread: an interrupt must reach
  // no thread but the clean-up's.
  platform::InstallInterruptCleanup();
  // One plotter serves all pictures of the run. If it is not ready, the command ends before a
  // single file is touched.
  CPlotter plotter;
  if (!plotter.Ready()) {
    err.Write("tessival: plot: " + plotter.Problem() + "\n");
    return kExitUsage;
  }
  CCliFrontEnd frontEnd(out, err, cli);
  // Made once: the page's check, the refusals and the entries all work from this list, the latter
  // two by its indices.
  const std::vector<PlotJob> jobs = PlotJobsOf(parsed.operands, pair);
  if (!indexPath.empty()) {
    // The page would replace a file of this run: refused before anything
    // is drawn, as a report named so is.
    if (const std::optional<std::string> meets = WhyNotThePage(indexPath, jobs, settings)) {
      err.Write("tessival: " + indexPath + ": cannot write the page: " + *meets + "\n");
      return kExitUsage;
    }
  }
  const std::vector<std::optional<Reason>> refusals = MeetingPictures(jobs, settings);
  // Given its full size now, because each IndexedReporter refers to an element and growing the
  // vector would move them.
  std::vector<IndexEntry> entries(jobs.size());
  bool all = true;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const PlotJob& job = jobs[i];
    IndexEntry& entry = entries[i];
    // Set before the reporter is used, which compares paths with it.
    entry.orgPath = job.org;
    entry.partnerPath = job.partner;
    IndexedReporter reporter(frontEnd, entry);
    if (!job.alone.empty()) reporter.Warning(job.org, ReasonCode::kDrawnAlone, job.alone);
    // A refused job never reaches the plotter. Its entry stays unwritten, so the page shows the
    // reason in place of the picture.
    if (refusals[i]) {
      reporter.ReportProblem(job.org, refusals[i]->code, refusals[i]->text);
      all = false;
    } else {
      entry.written = plotter.Plot(job.org, settings, reporter, &entry.summary, job.partner);
      if (!entry.written) all = false;
    }
  }
  // Written after the last picture, and also when some failed, so that their reasons appear on it.
  // A page that cannot be written makes the exit status 1 even when every picture was drawn.
  if (!indexPath.empty() && !WriteIndex(indexPath, entries, settings.force, frontEnd)) all = false;
  return all ? kExitAllWritten : kExitSomeNotWritten;
}
