#include "cli/cli_front_end.h"

#include <cstdio>
#include <iterator>

#include "batch/input_kinds.h"
#include "cli/shown_text.h"
#include "core/path_parts.h"
#include "platform/file_system.h"
#include "platform/system_error.h"

namespace {

constexpr double kBytesPerMegabyte = 1e6;
constexpr int kSecondsPerMinute = 60;

std::string BaseName(const std::string& path) {
  return std::string(LeafOf(path));
}

// Back to the line's start, and the line erased: a progress line is redrawn
// in place.
constexpr char kRedrawLine[] = "\r\033[K";
// Room for a progress line's figures (the file's name goes beside them).
constexpr size_t kProgressLineSize = 128;

// Names set aside that the summing-up line names: enough to see what kind
// of names they are, few enough for one line.
constexpr size_t kNamesSummed = 3;
// What stands for the names left unnamed.
constexpr char kEllipsis[] = "\xE2\x80\xA6";

// Byte counts in the closing summary, in the units of the rates (powers of
// 1000), with one decimal from kilobytes on.
std::string ByteCount(uint64_t bytes) {
  static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  constexpr double kStep = 1000;
  if (static_cast<double>(bytes) < kStep) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes) / kStep;
  size_t unit = 0;
  while (value >= kStep && unit + 1 < std::size(kUnits)) {
    value /= kStep;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

}  // namespace

CCliFrontEnd::CCliFrontEnd(ITextOutput& out, ITextOutput& err, CliSettings settings, CBatchReport* report)
    : m_out(out), m_err(err), m_settings(settings), m_report(report) {
  // Quiet wins over a terminal, so the progress methods need to test showProgress alone.
  if (m_settings.quiet) m_settings.showProgress = false;
}

void CCliFrontEnd::ShowSystemError(const std::string& path, ReasonCode code, const std::string& text) {
  DiagnoseReason(code, path + ": " + text);
}

void CCliFrontEnd::ReportProblem(const std::string& path, ReasonCode code, const std::string& message) {
  DiagnoseReason(code, path + ": " + message);
}

void CCliFrontEnd::Warning(const std::string& path, ReasonCode code, const std::string& message) {
  const std::string text = path + ": warning: " + message;
  if (m_report != nullptr) m_report->Warning(code, text);
  if (!m_settings.quiet) Diagnose(text);
}

void CCliFrontEnd::CabinetExtracted(const std::string& cabinet, const std::string& member,
                                    const std::vector<std::string>& staying) {
  (void)cabinet;  // the entry in progress
  if (m_report != nullptr) m_report->Extracted(member, staying);
}

void CCliFrontEnd::OutputWritten(const std::string& path, uint64_t bytes, uint64_t lines, uint64_t samples) {
  m_outputBytes += bytes;
  m_bytesWritten += bytes;
  m_lines += lines;
  m_samples += samples;
  m_entryOutputs.push_back(path);
  if (m_report != nullptr) m_report->Output(path, bytes, lines, samples);
}

void CCliFrontEnd::EntryDropped(const std::string& dropped, const std::string& kept) {
  const std::string reason = "skipped: " + kept + " has the same base name and is converted instead";
  Diagnose(dropped + ": " + reason);
  ++m_dropped;
  if (m_report != nullptr) m_report->Dropped(dropped, kept, {ReasonCode::kSameBaseName, dropped + ": " + reason});
}

void CCliFrontEnd::NotAWaveformFile(const std::string& path) {
  const std::string text = path + ": skipped: " + NotAWaveformFileText();
  ++m_setAside;
  if (m_settings.verbose) {
    Diagnose(text);
  } else if (m_setAsideNamed.size() < kNamesSummed) {
    m_setAsideNamed.push_back(path);
  }
  if (m_report != nullptr) m_report->NotAWaveformFile(path, {ReasonCode::kNotAWaveformFile, text});
}

void CCliFrontEnd::FolderSetAside(const std::string& path, const std::string& text) {
  ++m_foldersSetAside;
  if (!m_settings.quiet) Diagnose(path + ": " + text);
  if (m_report != nullptr) m_report->NotAWaveformFile(path, {ReasonCode::kNotAWaveformFile, path + ": " + text});
}

void CCliFrontEnd::FolderNotRead(const std::string& folder, const std::string& reason) {
  const std::string text = folder + ": cannot read the folder: " + reason;
  Diagnose(text);
  if (m_report != nullptr) m_report->Error(text);
}

void CCliFrontEnd::TellNamesSetAside() {
  if (m_settings.quiet || m_setAsideNamed.empty()) return;
  const size_t count = m_setAside;
  std::vector<std::string> named = std::move(m_setAsideNamed);
  m_setAsideNamed = {};
  // One name reads as it does with -v.
  if (count == 1) {
    Diagnose(named.front() + ": skipped: " + NotAWaveformFileText());
    return;
  }
  std::string names;
  for (const std::string& name : named) names += (names.empty() ? "" : ", ") + name;
  if (count > named.size()) names += std::string(", ") + kEllipsis;
  Diagnose("skipped " + std::to_string(count) + " names that are not waveform files (" + ExtensionsInWords() +
           "; -v names each): " + names);
}

void CCliFrontEnd::CountVisited(bool converted) {
  ++(converted ? m_converted : m_notConverted);
  m_bytesRead += m_inputBytes;
}

void CCliFrontEnd::BatchEnded(size_t listSize) {
  EraseProgress();
  if (!m_settings.summary || m_settings.quiet) return;
  const size_t visited = m_converted + m_notConverted + m_upToDate;
  std::string text = std::to_string(m_converted) + " converted";
  const auto add = [&text](size_t n, const char* what) {
    if (n != 0) text += ", " + std::to_string(n) + " " + what;
  };
  add(m_notConverted, "not converted");
  add(m_upToDate, "up to date");
  add(listSize > visited ? listSize - visited : 0, "not visited");
  add(m_dropped, "dropped");
  add(m_setAside + m_foldersSetAside, "skipped");
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s", std::chrono::duration<double>(Clock::now() - m_batchStart).count());
  text += ", " + ByteCount(m_bytesRead) + " read, " + ByteCount(m_bytesWritten) + " written, " + seconds;
  m_err.Write(text + "\n");
}

void CCliFrontEnd::EntryStarted(size_t index, size_t count, const std::string& entry) {
  m_index = index;
  m_count = count;
  m_entry = entry;
  m_outputBytes = m_lines = m_samples = 0;
  m_entryOutputs.clear();
  // A size that cannot be found counts as 0 bytes and does not stop the entry.
  if (!platform::SizeOfNamedFile(entry, m_inputBytes)) m_inputBytes = 0;
  m_entryStart = Clock::now();
  // A time told for the previous entry must not be taken for this one.
  m_timedSeconds.reset();
  // With no path noted, the entry's first progress call starts a new phase.
  m_progressPath.clear();
  if (m_report != nullptr) m_report->Started(index);
}

// Must come after EntryStarted, which clears the time, and before EntryFinished, which reads it.
void CCliFrontEnd::EntryTimed(size_t, double seconds) { m_timedSeconds = seconds; }

void CCliFrontEnd::EntryFileError(size_t, ReasonCode code, const std::string& text) {
  m_bFileError = true;
  m_bAllConverted = false;
  FileError(code, text + " (the files not yet started were not converted)");
}

void CCliFrontEnd::BatchProgress(size_t finished, size_t count, size_t running, uint64_t bytesRead) {
  if (!m_settings.showProgress) return;
  const Clock::time_point now = Clock::now();
  if (now - m_batchStart < m_settings.progressDelay ||
      (m_progressShown && now - m_lastShown < m_settings.progressInterval)) {
    return;
  }
  const double seconds = std::chrono::duration<double>(now - m_batchStart).count();
  char line[kProgressLineSize];
  std::snprintf(line, sizeof line, "%s%zu/%zu done, %zu running, %.1f MB/s", kRedrawLine, finished, count, running,
                static_cast<double>(bytesRead) / kBytesPerMegabyte / seconds);
  m_err.Write(line);
  m_progressShown = true;
  m_lastShown = now;
}

double CCliFrontEnd::EntrySeconds() const {
  if (m_timedSeconds) return *m_timedSeconds;
  return std::chrono::duration<double>(Clock::now() - m_entryStart).count();
}

void CCliFrontEnd::EntryFinished(size_t index, const std::string& row, EntryOutcome outcome) {
  EraseProgress();
  m_progressPath.clear();
  // Left alone by an update: no row, so that the rows of a re-run over an
  // archive are what it converted.
  if (outcome == EntryOutcome::kUpToDate) {
    ++m_upToDate;
    if (m_settings.verbose && !m_settings.quiet) Diagnose(m_entry + ": up to date");
    if (m_report != nullptr) m_report->Finished(index, row, outcome, EntrySeconds());
    return;
  }
  if (!IsConverted(outcome)) m_bAllConverted = false;
  CountVisited(IsConverted(outcome));
  const double seconds = EntrySeconds();
  // Statistics of what was converted; an entry that was not has its reason.
  if (m_settings.verbose && !m_settings.quiet && IsConverted(outcome)) {
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.3f s, %.1f MB/s", seconds,
                  seconds > 0 ? static_cast<double>(m_inputBytes) / kBytesPerMegabyte / seconds : 0.0);
    Diagnose(m_entry + ": " + std::to_string(m_lines) + " lines, " + std::to_string(m_samples) + " samples, " +
             std::to_string(m_inputBytes) + " bytes read, " + std::to_string(m_outputBytes) + " bytes written, " +
             rate);
  }
  if (!m_bOutputFailed && m_settings.printRows && !m_settings.quiet) {
    // Byte for byte into a pipe or a file, for scripts; shown safely on a
    // terminal.
    if (!m_out.Write((m_settings.rowsToTerminal ? ShownText(row) : row) + "\n")) {
      StandardOutputFailed(platform::LastErrorCode());
    }
  }
  // Still the entry in progress for the report: what the hook tells (a
  // picture that was not written) is the entry's.
  if (IsConverted(outcome) && m_convertedHook && !m_convertedHook(m_entryOutputs)) m_bAllConverted = false;
  if (m_report != nullptr) m_report->Finished(index, row, outcome, seconds);
}

void CCliFrontEnd::StandardOutputFailed(int error) {
  m_bOutputFailed = true;
  const std::string text = "standard output: cannot write: " + platform::SystemErrorText(error);
  Diagnose(text);
  if (m_report != nullptr) m_report->Error(text);
}

void CCliFrontEnd::FileError(ReasonCode code, const std::string& text) {
  CountVisited(false);
  Diagnose(text);
  if (m_report != nullptr) m_report->FileError(code, text, EntrySeconds());
}

void CCliFrontEnd::DiagnoseReason(ReasonCode code, const std::string& text) {
  Diagnose(text);
  if (m_report != nullptr) m_report->Reason(code, text);
}

void CCliFrontEnd::Diagnose(const std::string& text) {
  EraseProgress();
  // A name's control characters would undo the line on a terminal; stderr
  // is read by people wherever it goes.
  m_err.Write("tessival: " + ShownText(text) + "\n");
}

void CCliFrontEnd::Progress(const std::string& path, uint64_t done, uint64_t total) {
  // A cabinet's pulse record file: what is converted, and what its rate
  // counts, is its bytes rather than the compressed ones.
  if (path != m_entry) m_inputBytes = total;
  if (!m_settings.showProgress) return;
  DrawFileProgress(m_index + 1, m_count, path, done, total, m_entryStart);
}

void CCliFrontEnd::LoneEntryProgress(size_t index, size_t count, const std::string& path, uint64_t done,
                                     uint64_t total) {
  if (!m_settings.showProgress) return;
  DrawFileProgress(index + 1, count, path, done, total, m_batchStart);
}

void CCliFrontEnd::DrawFileProgress(size_t place, size_t count, const std::string& path, uint64_t done,
                                    uint64_t total, Clock::time_point shownFrom) {
  const Clock::time_point now = Clock::now();
  // A cabinet's pulse record file follows its extraction, and counting a
  // pulse record file reads its last block before the first: either way the
  // rate starts again (the delay does not).
  if (path != m_progressPath || done < m_phaseStartDone) {
    m_progressPath = path;
    m_phaseStart = now;
    m_phaseStartDone = done;
    return;
  }
  if (now - shownFrom < m_settings.progressDelay ||
      (m_progressShown && now - m_lastShown < m_settings.progressInterval)) {
    return;
  }
  const double seconds = std::chrono::duration<double>(now - m_phaseStart).count();
  const double percent = total == 0 ? 100.0 : 100.0 * static_cast<double>(done) / static_cast<double>(total);
  const double rate = seconds > 0 ? static_cast<double>(done - m_phaseStartDone) / seconds : 0.0;
  std::string left = "--:--";
  if (rate > 0 && total >= done) {
    const auto secondsLeft = static_cast<uint64_t>(static_cast<double>(total - done) / rate);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(secondsLeft / kSecondsPerMinute),
                  static_cast<unsigned long long>(secondsLeft % kSecondsPerMinute));
    left = text;
  }
  char line[kProgressLineSize];
  std::snprintf(line, sizeof line, "%s%zu/%zu ", kRedrawLine, place, count);
  char figures[kProgressLineSize];
  std::snprintf(figures, sizeof figures, " %3.0f%% %.1f MB/s %s left", percent, rate / kBytesPerMegabyte, left.c_str());
  m_err.Write(line + ShownText(BaseName(path)) + figures);
  m_progressShown = true;
  m_lastShown = now;
}

// Does nothing when no line is shown, so callers need not ask, and a stderr without progress gets
// no control sequence.
void CCliFrontEnd::EraseProgress() {
  if (!m_progressShown) return;
  m_err.Write(kRedrawLine);
  m_progressShown = false;
}
