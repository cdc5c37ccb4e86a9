// The tessival command's front end: row texts on stdout as entries finish,
// diagnostics on stderr, and a progress line for slow files (or, with more
// than one job, for the batch) on a terminal.
// Rows that cannot be written (a full disk, a closed pipe) are reported once
// and end the batch after the entry that was finished. Everything it is
// told also goes into the batch's report when one is kept.
#ifndef TESSIVAL_CLI_CLI_FRONT_END_H_
#define TESSIVAL_CLI_CLI_FRONT_END_H_

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch_report.h"
#include "cli/text_output.h"
#include "core/front_end.h"

struct CliSettings {
  bool showProgress = false;  // stderr is a terminal
  bool rowsToTerminal = false;  // stdout is a terminal: rows are shown safely
  bool printRows = true;      // false: the report is the standard output
  bool quiet = false;         // no rows, warnings, progress or statistics
  bool verbose = false;       // each file's statistics
  bool summary = false;       // the closing summary (stderr a terminal, or -v)
  // How long a file (or, with more than one job, the batch) runs before
  // its progress line shows, so that quick files print nothing.
  std::chrono::milliseconds progressDelay = std::chrono::seconds(1);
  // And at most how often it is drawn again.
  std::chrono::milliseconds progressInterval = std::chrono::milliseconds(200);
};

class CCliFrontEnd : public IFrontEnd {
 public:
  // Rows go to `out`, diagnostics and progress to `err`; `report` (may be
  // null) is told of every entry.
  CCliFrontEnd(ITextOutput& out, ITextOutput& err, CliSettings settings, CBatchReport* report = nullptr);

  void ShowSystemError(const std::string& path, ReasonCode code, const std::string& text) override;
  void ReportProblem(const std::string& path, ReasonCode code, const std::string& message) override;
  void Warning(const std::string& path, ReasonCode code, const std::string& message) override;
  void CabinetExtracted(const std::string& cabinet, const std::string& member,
                        const std::vector<std::string>& staying) override;
  void OutputWritten(const std::string& path, uint64_t bytes, uint64_t lines, uint64_t samples) override;
  void EntryDropped(const std::string& dropped, const std::string& kept) override;
  void EntryStarted(size_t index, size_t count, const std::string& entry) override;
  void EntryFinished(size_t index, const std::string& row, EntryOutcome outcome) override;
  void Progress(const std::string& path, uint64_t done, uint64_t total) override;
  // Shown as the progress of the cabinet's entry.
  void ExtractionProgress(const std::string& path, uint64_t done, uint64_t total) override {
    Progress(path, done, total);
  }
  bool StopRequested() const override { return m_bOutputFailed; }
  void EntryRunning(size_t index) override {
    if (m_report != nullptr) m_report->Running(index);
  }
  void EntryTimed(size_t index, double seconds) override;
  void EntryFileError(size_t index, ReasonCode code, const std::string& text) override;
  void BatchProgress(size_t finished, size_t count, size_t running, uint64_t bytesRead) override;
  void LoneEntryProgress(size_t index, size_t count, const std::string& path, uint64_t done,
                         uint64_t total) override;

  // Called after each converted entry's row with the outputs it wrote (the
  // pictures of --plot); false from it counts the entry as not done.
  using ConvertedHook = std::function<bool(const std::vector<std::string>& outputs)>;
  void SetConvertedHook(ConvertedHook hook) { m_convertedHook = std::move(hook); }

  // Prints "tessival: TEXT" on stderr, clearing a progress line first.
  void Diagnose(const std::string& text);
  // A name set aside as not a waveform file: in the report at once; on
  // stderr, each with -v, else summed up by TellNamesSetAside.
  void NotAWaveformFile(const std::string& path);
  // A folder given without -r, set aside with `text` saying why.
  void FolderSetAside(const std::string& path, const std::string& text);
  // A folder walked (-r) that could not be read, for `reason`.
  void FolderNotRead(const std::string& folder, const std::string& reason);
  // Says on stderr which names were set aside as not waveform files: a
  // few of them on one line, then an ellipsis; nothing with -q, or with -v
  // (which named each).
  void TellNamesSetAside();
  // The batch of `listSize` entries is over: the progress line goes, and
  // the closing summary is told when asked for.
  void BatchEnded(size_t listSize);
  // The entry in progress ended the batch with the file error `text`.
  void FileError(ReasonCode code, const std::string& text);

  // An entry ended with a file error (EntryFileError).
  bool FileErrorSeen() const { return m_bFileError; }
  // Every entry finished so far was converted.
  bool AllConverted() const { return m_bAllConverted; }
  // A row could not be written to the standard output.
  bool OutputFailed() const { return m_bOutputFailed; }
  // Tells of a standard output that cannot be written (the system's error
  // code `error`, platform/system_error.h).
  void StandardOutputFailed(int error);

 private:
  using Clock = std::chrono::steady_clock;
  void EraseProgress();
  // Draws "PLACE/COUNT NAME 45% 12.3 MB/s 0:12 left" for `path`, read
  // `done` of `total`, once `shownFrom` is the delay ago.
  void DrawFileProgress(size_t place, size_t count, const std::string& path, uint64_t done, uint64_t total,
                        Clock::time_point shownFrom);
  // An entry was visited and is over (converted or not).
  void CountVisited(bool converted);
  // Diagnose, and keep `text` as a reason in the report.
  void DiagnoseReason(ReasonCode code, const std::string& text);
  double EntrySeconds() const;

  ITextOutput& m_out;
  ITextOutput& m_err;
  CliSettings m_settings;
  CBatchReport* m_report;
  bool m_progressShown = false;
  bool m_bAllConverted = true;
  bool m_bOutputFailed = false;
  bool m_bFileError = false;
  // How long the entry told took, when it is told after the fact.
  std::optional<double> m_timedSeconds;
  // The batch's progress line (with more than one job).
  Clock::time_point m_batchStart = Clock::now();
  // The entry in progress: its place, its input's size and what it wrote.
  size_t m_index = 0;
  size_t m_count = 0;
  std::string m_entry;
  uint64_t m_inputBytes = 0;
  uint64_t m_outputBytes = 0;
  uint64_t m_lines = 0;
  uint64_t m_samples = 0;
  Clock::time_point m_entryStart;
  // The file whose progress is shown (a cabinet, then its pulse record
  // file), since when, and from how far.
  std::string m_progressPath;
  Clock::time_point m_phaseStart;
  uint64_t m_phaseStartDone = 0;
  Clock::time_point m_lastShown;
  ConvertedHook m_convertedHook;
  std::vector<std::string> m_entryOutputs;  // of the entry in progress
  // Names set aside as not waveform files: those the summing-up names, and
  // how many there were.
  std::vector<std::string> m_setAsideNamed;
  size_t m_setAside = 0;
  // Folders given without -r, told each on a line of its own.
  size_t m_foldersSetAside = 0;
  // For the closing summary.
  size_t m_converted = 0;
  size_t m_notConverted = 0;
  size_t m_upToDate = 0;  // left alone by -u
  size_t m_dropped = 0;
  uint64_t m_bytesRead = 0;
  uint64_t m_bytesWritten = 0;
};

#endif  // TESSIVAL_CLI_CLI_FRONT_END_H_
