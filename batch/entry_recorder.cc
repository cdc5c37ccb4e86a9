/*
 * Stores a converter's messages as events in call order and plays them to another reporter later,
 * while progress goes straight to a byte-counting callback. Replaying leaves the events in place.
 * Nothing here locks, so the converter must have made its last call before another thread replays.
 */
#include "batch/entry_recorder.h"

void CEntryRecorder::ShowSystemError(const std::string& path, ReasonCode code, const std::string& text) {
  // The values follow the order of Event's fields; the three zeros are bytes, lines and samples.
  m_events.push_back({Kind::kSystemError, path, text, code, 0, 0, 0, {}});
}

void CEntryRecorder::ReportProblem(const std::string& path, ReasonCode code, const std::string& message) {
  m_events.push_back({Kind::kProblem, path, message, code, 0, 0, 0, {}});
}

void CEntryRecorder::Warning(const std::string& path, ReasonCode code, const std::string& message) {
  m_events.push_back({Kind::kWarning, path, message, code, 0, 0, 0, {}});
}

void CEntryRecorder::CabinetExtracted(const std::string& cabinet, const std::string& member,
                                      const std::vector<std::string>& staying) {
  // The code only fills its place: ReplayTo passes none on for a cabinet or an output.
  m_events.push_back({Kind::kCabinet, cabinet, member, ReasonCode::kCannotRead, 0, 0, 0, staying});
}

void CEntryRecorder::OutputWritten(const std::string& path, uint64_t bytes, uint64_t lines, uint64_t samples) {
  m_events.push_back({Kind::kOutput, path, std::string(), ReasonCode::kCannotRead, bytes, lines, samples, {}});
}

void CEntryRecorder::Progress(const std::string& path, uint64_t done, uint64_t total) {
  if (path != m_convertedPath) m_convertedPath = path;
  m_convertedSize = total;
  Read(path, done, total);
}

void CEntryRecorder::ExtractionProgress(const std::string& path, uint64_t done, uint64_t total) {
  // m_convertedPath stays untouched, so an extraction is not replayed as a conversion.
  Read(path, done, total);
}

void CEntryRecorder::Read(const std::string& path, uint64_t done, uint64_t total) {
  if (path != m_readPath) {
    m_readPath = path;
    m_readDone = 0;
  }
  // Calls at 100, then 250, pass on 100 and 150; a fall to 50 passes 0, as the unsigned difference
  // would wrap, and counting resumes from 50.
  if (m_bytesRead) m_bytesRead(done > m_readDone ? done - m_readDone : 0, path, done, total);
  m_readDone = done;
}

void CEntryRecorder::ReplayTo(IConversionReporter& reporter) const {
  for (const Event& e : m_events) {
    switch (e.kind) {
      case Kind::kSystemError:
        reporter.ShowSystemError(e.path, e.code, e.text);
        break;
      case Kind::kProblem:
        reporter.ReportProblem(e.path, e.code, e.text);
        break;
      case Kind::kWarning:
        reporter.Warning(e.path, e.code, e.text);
        break;
      case Kind::kCabinet:
        reporter.CabinetExtracted(e.path, e.text, e.staying);
        break;
      case Kind::kOutput:
        reporter.OutputWritten(e.path, e.bytes, e.lines, e.samples);
        break;
    }
  }
  if (!m_convertedPath.empty()) reporter.Progress(m_convertedPath, 0, m_convertedSize);
}
