// The one error that ends a batch: a file it writes (an ORG file, or a file
// a front end writes beside the outputs, batch/report_file.h) that cannot
// be written, closed or put in place. Every other failure stays with its
// entry; this one is raised, so that it passes through the converters and
// reaches the front end, which says so and ends the batch there (see
// CBatchDriver::ConvertAll).
#ifndef TESSIVAL_BATCH_BATCH_ERROR_H_
#define TESSIVAL_BATCH_BATCH_ERROR_H_

#include <exception>
#include <string>
#include <utility>

#include "core/reason.h"

class CBatchFileError : public std::exception {
 public:
  CBatchFileError(std::string path, std::string text, ReasonCode code = ReasonCode::kWriteFailed)
      : m_path(std::move(path)), m_text(std::move(text)), m_code(code) {}

  // The file that could not be written.
  const std::string& Path() const { return m_path; }
  // write_failed, or out_of_memory for OutOfMemoryError.
  ReasonCode Code() const { return m_code; }
  // "PATH: what failed: reason"
  const char* what() const noexcept override { return m_text.c_str(); }

 private:
  std::string m_path;
  std::string m_text;
  ReasonCode m_code;
};

// Memory that ran out outside a conversion's own care (what a front end
// keeps of the entries, the batch's own bookkeeping) once the batch runs:
// it ends the batch as a file error does, named for the entry at hand.
inline CBatchFileError OutOfMemoryError(const std::string& entry) {
  return CBatchFileError(entry, entry + ": cannot go on with the batch: out of memory", ReasonCode::kOutOfMemory);
}

#endif  // TESSIVAL_BATCH_BATCH_ERROR_H_
