// What a converter tells while it runs on a thread of its own, kept to be
// told again in list order: a batch of several threads shows each entry's
// messages together, as one thread would.
#ifndef TESSIVAL_BATCH_ENTRY_RECORDER_H_
#define TESSIVAL_BATCH_ENTRY_RECORDER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/conversion_reporter.h"

class CEntryRecorder : public IConversionReporter {
 public:
  // Told at once (not kept) of the bytes read since the last call, and of
  // how far the file being read (`path`) is read, from the thread that
  // converts.
  using BytesReadFn = std::function<void(uint64_t bytes, const std::string& path, uint64_t done, uint64_t total)>;
  explicit CEntryRecorder(BytesReadFn bytesRead) : m_bytesRead(std::move(bytesRead)) {}

  void ShowSystemError(const std::string& path, ReasonCode code, const std::string& text) override;
  void ReportProblem(const std::string& path, ReasonCode code, const std::string& message) override;
  void Warning(const std::string& path, ReasonCode code, const std::string& message) override;
  void CabinetExtracted(const std::string& cabinet, const std::string& member,
                        const std::vector<std::string>& staying) override;
  void OutputWritten(const std::string& path, uint64_t bytes, uint64_t lines, uint64_t samples) override;
  void Progress(const std::string& path, uint64_t done, uint64_t total) override;
  void ExtractionProgress(const std::string& path, uint64_t done, uint64_t total) override;

  // Tells `reporter` everything kept, in the order it came, progress aside
  // but for one call: the last file whose conversion told its progress (a
  // cabinet's pulse record file), with its size, so that a front end knows
  // what was converted as one thread tells it.
  void ReplayTo(IConversionReporter& reporter) const;

 private:
  enum class Kind { kSystemError, kProblem, kWarning, kOutput, kCabinet };
  struct Event {
    Kind kind;
    std::string path;  // the cabinet, for kCabinet
    std::string text;  // the member, for kCabinet
    ReasonCode code = ReasonCode::kCannotRead;
    uint64_t bytes = 0;
    uint64_t lines = 0;
    uint64_t samples = 0;
    std::vector<std::string> staying;
  };
  void Read(const std::string& path, uint64_t done, uint64_t total);

  BytesReadFn m_bytesRead;
  std::vector<Event> m_events;
  // The file being read (a cabinet, then its pulse record file) and how
  // far it had been read at the last call.
  std::string m_readPath;
  uint64_t m_readDone = 0;
  // The file of the last Progress call (not an extraction's) and its size.
  std::string m_convertedPath;
  uint64_t m_convertedSize = 0;
};

#endif  // TESSIVAL_BATCH_ENTRY_RECORDER_H_
