#include "cli/cli_front_end.h"

#include <cerrno>

#include "platform/system_error.h"

namespace {

// A file shows progress once it has taken this long, and then at most this
// often, so quick files print nothing.
constexpr auto kProgressDelay = std::chrono::seconds(1);
constexpr auto kProgressInterval = std::chrono::milliseconds(200);
constexpr double kBytesPerMegabyte = 1e6;

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CCliFrontEnd::CCliFrontEnd(std::FILE* out, std::FILE* err, bool showProgress)
    : m_out(out), m_err(err), m_showProgress(showProgress) {}

// Buttons and list rows have no counterpart on a command line: each row is
// printed once, when its entry is finished.
void CCliFrontEnd::RefreshControls(const ControlState&) {}

void CCliFrontEnd::ShowSystemError(const std::string& path, const std::string& text) {
  Diagnose(path + ": " + text);
}

void CCliFrontEnd::ReportProblem(const std::string& path, const std::string& message) {
  Diagnose(path + ": " + message);
}

void CCliFrontEnd::EntryDropped(const std::string& dropped, const std::string& kept) {
  Diagnose(dropped + ": skipped: " + kept + " has the same base name and is converted instead");
}

void CCliFrontEnd::EntryFinished(size_t, const std::string& row, EntryOutcome outcome) {
  if (!IsConverted(outcome)) m_bAllConverted = false;
  EraseProgress();
  m_progressPath.clear();
  if (m_bOutputFailed) return;
  if (std::fprintf(m_out, "%s\n", row.c_str()) < 0 || std::fflush(m_out) != 0) {
    const int error = errno;
    m_bOutputFailed = true;
    Diagnose("standard output: cannot write: " + platform::SystemErrorText(error));
  }
}

void CCliFrontEnd::Diagnose(const std::string& text) {
  EraseProgress();
  std::fprintf(m_err, "tessival: %s\n", text.c_str());
  std::fflush(m_err);
}

void CCliFrontEnd::Progress(const std::string& path, uint64_t done, uint64_t total) {
  if (!m_showProgress) return;
  const Clock::time_point now = Clock::now();
  if (path != m_progressPath) {
    EraseProgress();
    m_progressPath = path;
    m_fileStart = now;
    return;
  }
  if (now - m_fileStart < kProgressDelay || (m_progressShown && now - m_lastShown < kProgressInterval)) return;
  const double seconds = std::chrono::duration<double>(now - m_fileStart).count();
  const double percent = total == 0 ? 100.0 : 100.0 * static_cast<double>(done) / static_cast<double>(total);
  std::fprintf(m_err, "\r\033[K%s %3.0f%% %.1f MB/s", BaseName(path).c_str(), percent,
               static_cast<double>(done) / kBytesPerMegabyte / seconds);
  std::fflush(m_err);
  m_progressShown = true;
  m_lastShown = now;
}

void CCliFrontEnd::EraseProgress() {
  if (!m_progressShown) return;
  std::fputs("\r\033[K", m_err);
  std::fflush(m_err);
  m_progressShown = false;
}
