// What a converter may tell the user while it works: the narrow half of the
// front end that converters see. They report what went wrong and how far
// they are; the outcome itself they return (core/entry_outcome.h), and the
// batch driver shows it.
#ifndef TESSIVAL_CORE_CONVERSION_REPORTER_H_
#define TESSIVAL_CORE_CONVERSION_REPORTER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/reason.h"

class IConversionReporter {
 public:
  virtual ~IConversionReporter() = default;

  // The system error box: `text` is the system's message for the failed call
  // on the input `path`, `code` its stable name. Every reason and warning
  // below carries one too, set where the failure is found.
  virtual void ShowSystemError(const std::string& path, ReasonCode code, const std::string& text) = 0;

  // Why an entry was left as it was, where the system error box says nothing
  // (an output that cannot be created, an input that must not be
  // overwritten, a branch that is not available). The dialog may ignore it.
  virtual void ReportProblem(const std::string& path, ReasonCode code, const std::string& message) = 0;

  // Progress within the input `path`: `done` of `total` bytes. Called at
  // most once per view, so it may be cheap or ignored.
  virtual void Progress(const std::string& path, uint64_t done, uint64_t total) {
    (void)path;
    (void)done;
    (void)total;
  }

  // Progress in extracting the cabinet `path`: `done` of `total` bytes
  // read. Called on every read, so it must be cheap or ignored.
  virtual void ExtractionProgress(const std::string& path, uint64_t done, uint64_t total) {
    (void)path;
    (void)done;
    (void)total;
  }

  // Something the user may want to know about the input `path` that changes
  // no result (a pulse record file cut inside a record, a file that gave no
  // ORG line). The dialog may ignore it.
  virtual void Warning(const std::string& path, ReasonCode code, const std::string& message) {
    (void)path;
    (void)code;
    (void)message;
  }

  // The cabinet `cabinet` was extracted, and its pulse record file `member`
  // (a path; empty when it holds none) is converted in its place; `staying`
  // are the paths of the other files it extracted, which stay in the folder.
  // Told before the member's conversion; after an extraction that failed,
  // with no member, when files put in place before the failure stay.
  virtual void CabinetExtracted(const std::string& cabinet, const std::string& member,
                                const std::vector<std::string>& staying) {
    (void)cabinet;
    (void)member;
    (void)staying;
  }

  // The output `path` took its name, complete: `bytes` long, `lines` ORG
  // lines carrying `samples` sample values in all.
  virtual void OutputWritten(const std::string& path, uint64_t bytes, uint64_t lines, uint64_t samples) {
    (void)path;
    (void)bytes;
    (void)lines;
    (void)samples;
  }
};

#endif  // TESSIVAL_CORE_CONVERSION_REPORTER_H_
