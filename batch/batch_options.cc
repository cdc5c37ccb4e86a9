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

struct CarryOverWord {
  CarryOver carryOver;
  std::string_view word;
};
constexpr CarryOverWord kCarryOverWords[] = {
    {CarryOver::kBatch, "batch"},
    {CarryOver::kFolder, "folder"},
    {CarryOver::kNone, "none"},
};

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

namespace {

std::string Shown(const std::string& folder) { return folder.empty() ? "''" : folder; }

// The folder `path` is in, without a separator at its end ("." for a bare
// name); a root stays itself.
std::string FolderAbove(const std::string& path) {
  std::string above = path;
  while (above.size() > 1 && IsFolderSeparator(above.back())) above.pop_back();
  while (!above.empty() && !IsFolderSeparator(above.back())) above.pop_back();
  while (above.size() > 1 && IsFolderSeparator(above.back())) above.pop_back();
  return above.empty() ? std::string(".") : above;
}

}  // namespace

bool SetOutputFolder(ConversionOptions& options, const std::string& folder, bool& toMake, std::string& why) {
  const std::string cannotUse = Shown(folder) + ": cannot use as the output folder: ";
  toMake = false;
  if (platform::IsFolder(folder)) {
    if (!platform::CanMakeFilesIn(folder)) {
      why = cannotUse + "cannot make files there: " + platform::LastErrorText();
      return false;
    }
  } else {
    // Anything there (a file, a link that leads nowhere) is no folder to
    // make: what the system found is said.
    const std::string found = platform::LastErrorText();
    if (folder.empty() || platform::PathExists(folder)) {
      why = cannotUse + found;
      return false;
    }
    std::string above = FolderAbove(folder);
    while (!platform::IsFolder(above)) {
      const std::string aboveFound = platform::LastErrorText();
      const std::string next = FolderAbove(above);
      if (platform::PathExists(above) || next == above) {
        why = cannotUse + above + ": " + aboveFound;
        return false;
      }
      above = next;
    }
    if (!platform::CanMakeFilesIn(above)) {
      why = cannotUse + "cannot make it in " + above + ": " + platform::LastErrorText();
      return false;
    }
    toMake = true;
  }
  options.outputFolder = folder;
  if (!IsFolderSeparator(options.outputFolder.back())) options.outputFolder += kJoinSeparator;
  return true;
}

bool SetCarryOver(ConversionOptions& options, std::string_view text, std::string& why) {
  std::string words;
  for (const CarryOverWord& w : kCarryOverWords) {
    if (w.word == text) {
      options.carryOver = w.carryOver;
      return true;
    }
    words += std::string(words.empty() ? "" : ", ") + "'" + std::string(w.word) + "'";
  }
  why = "invalid carry-over '" + std::string(text) + "' (one of " + words + ")";
  return false;
}

std::string_view CarryOverName(CarryOver carryOver) {
  for (const CarryOverWord& w : kCarryOverWords) {
    if (w.carryOver == carryOver) return w.word;
  }
  return {};
}

bool MakeOutputFolder(const ConversionOptions& options, std::string& why) {
  if (platform::MakeFolders(options.outputFolder)) return true;
  // Named as given, without the separator the options keep at its end.
  std::string folder = options.outputFolder;
  while (folder.size() > 1 && IsFolderSeparator(folder.back())) folder.pop_back();
  why = Shown(folder) + ": cannot make the output folder: " + platform::LastErrorText();
  return false;
}
