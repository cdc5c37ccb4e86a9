// What a converter may tell the user while it works: the narrow half of the
// front end that converters see. They report what went wrong and how far
// they are; the outcome itself they return (core/entry_outcome.h), and the
// batch driver shows it.
#ifndef TESSIVAL_CORE_CONVERSION_REPORTER_H_
#define TESSIVAL_CORE_CONVERSION_REPORTER_H_

#include <cstdint>
#include <string>

class IConversionReporter {
 public:
  virtual ~IConversionReporter() = default;

  // The system error box: `text` is the system's message for the failed call
  // on the input `path`.
  virtual void ShowSystemError(const std::string& path, const std::string& text) = 0;

  // Why an entry was left as it was, where the system error box says nothing
  // (an output that cannot be created, an input that must not be
  // overwritten, a branch that is not available). The dialog may ignore it.
  virtual void ReportProblem(const std::string& path, const std::string& message) = 0;

  // Progress within the input `path`: `done` of `total` bytes. Called at
  // most once per view, so it may be cheap or ignored.
  virtual void Progress(const std::string& path, uint64_t done, uint64_t total) {
    (void)path;
    (void)done;
    (void)total;
  }
};

#endif  // TESSIVAL_CORE_CONVERSION_REPORTER_H_
