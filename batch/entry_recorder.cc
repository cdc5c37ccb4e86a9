/*
 * Stores a converter's messages as events for a later replay, while read progress bypasses the
 * store and goes straight to the callback as byte differences. The events have no lock, so the
 * replay must wait until the converting thread is done with the recorder.
 */
#include "batch/entry_recorder.h"

void CEntryRecorder::ShowSystemError(const std::string& path, const std::string& text) {
  m_events.push_back({Kind::kSystemError, path, text});
}

void CEntryRecorder::ReportProblem(const std::string& path, const std::string& message) {
  m_events.push_back({Kind::kProblem, path, message});
}

void CEntryRecorder::Warning(const std::string& path, const std::string& message) {
  m_events.push_back({Kind::kWarning, path, message});
}

void CEntryRecorder::OutputWritten(const std::string& path, uint64_t bytes, uint64_t lines, uint64_t samples) {
  m_events.push_back({Kind::kOutput, path, std::string(), bytes, lines, samples});
}

void CEntryRecorder::Progress(const std::string& path, uint64_t done, uint64_t) { Read(path, done); }

void CEntryRecorder::ExtractionProgress(const std::string& path, uint64_t done, uint64_t) { Read(path, done); }

// Turns running totals into increments: 100 then 250 on one path report 100 and 150, and 40 on a
// new path reports 40.
void CEntryRecorder::Read(const std::string& path, uint64_t done) {
  if (path != m_readPath) {
    m_readPath = path;
    m_readDone = 0;
  }
  // The comparison also keeps the unsigned subtraction from wrapping when a total repeats or
  // falls.
  if (done > m_readDone && m_bytesRead) m_bytesRead(done - m_readDone);
  m_readDone = done;
}

void CEntryRecorder::ReplayTo(IConversionReporter& reporter) const {
  for (const Event& e : m_events) {
    switch (e.kind) {
      case Kind::kSystemError:
        reporter.ShowSystemError(e.path, e.text);
        break;
      case Kind::kProblem:
        reporter.ReportProblem(e.path, e.text);
        break;
      case Kind::kWarning:
        reporter.Warning(e.path, e.text);
        break;
      case Kind::kOutput:
        reporter.OutputWritten(e.path, e.bytes, e.lines, e.samples);
        break;
    }
  }
}
