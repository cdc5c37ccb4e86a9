#include "batch/batch_options.h"

#include <algorithm>
#include <thread>

#include "cabinet/name_encoding.h"
#include "core/path_parts.h"
#include "platform/file_system.h"
#include "platform/system_error.h"

namespace {

// The digits of kMaxJobs: a longer text is refused before it is read as a
// number, which it might not fit.
constexpr size_t kMaxJobsDigits = 4;
static_assert(kMaxJobs >= 1000 && kMaxJobs <= 9999, "kMaxJobsDigits is the digits of kMaxJobs");

constexpr std::string_view kDigits = "0123456789";
constexpr unsigned kDecimalBase = 10;

}  // namespace

bool SetJobs(ConversionOptions& options, std::string_view text, std::string& why) {
  unsigned value = 0;
  bool valid = !text.empty() && text.size() <= kMaxJobsDigits && text.find_first_not_of(kDigits) == std::string_view::npos;
  if (valid) {
    for (char c : text) value = value * kDecimalBase + static_cast<unsigned>(c - '0');
    valid = value <= kMaxJobs;
  }
  if (!valid) {
    why = "invalid number of jobs '" + std::string(text) + "' (a whole number, at most " + std::to_string(kMaxJobs) +
          "; 0: one per core)";
    return false;
  }
  options.jobs = value != kJobsPerCore ? value : JobsPerCore();
  return true;
}

// The machine may not tell its cores (0): then one.
unsigned JobsPerCore() { return std::max(1u, std::thread::hardware_concurrency()); }

bool SetNameEncoding(ConversionOptions& options, const std::string& encoding, std::string& why) {
  // Empty is the options' own word for the system's default, which the
  // user gets by naming none.
  if (encoding.empty()) {
    why = UnknownNameEncodingText(encoding);
    return false;
  }
  StoredNameDecoder decoder;
  if (!decoder.Open(encoding, why)) return false;
  options.nameEncoding = encoding;
  return true;
}

bool SetOutputFolder(ConversionOptions& options, const std::string& folder, std::string& why) {
  if (!platform::IsFolder(folder)) {
    why = (folder.empty() ? "''" : folder) + ": cannot use as the output folder: " + platform::LastErrorText();
    return false;
  }
  options.outputFolder = folder;
  if (!IsFolderSeparator(options.outputFolder.back())) options.outputFolder += '/';
  return true;
}
