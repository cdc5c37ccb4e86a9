// Which temporaries are leftovers, and what becomes of them, over the
// system's steps (platform/output_file_primitives.h): the listing of each
// folder once per batch, and the claim that tells a leftover from a
// temporary in use.
#include "platform/leftover_temporaries.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "platform/output_file_primitives.h"
#include "platform/system_error.h"
#include "platform/temporary_name.h"

namespace platform {

namespace fs = output_fs;

namespace {

// The names of temporaries (of any output) in each folder listed this
// batch, by the folder's path as the outputs name it, that no output has
// looked at yet: a folder of many thousand files is listed once, not again
// for each of its outputs. A temporary made after the listing is another
// run's that is going on, or a batch's own.
std::mutex& ListedLock() {
  static std::mutex s_lock;
  return s_lock;
}
std::map<std::string, std::vector<std::string>>& ListedFolders() {
  static std::map<std::string, std::vector<std::string>> s_folders;
  return s_folders;
}

// The names in the folder that a temporary of `leaf` could bear, taken out
// of its listing (made now, if this is the folder's first output).
std::vector<std::string> TemporariesOf(intptr_t folder, const std::string& folderPath, const std::string& leaf) {
  const std::lock_guard<std::mutex> lock(ListedLock());
  auto [listed, first] = ListedFolders().try_emplace(folderPath);
  std::vector<std::string>& names = listed->second;
  // A folder that cannot be listed has none to tell of; making the output
  // there then tells why it fails, if it does.
  if (first) {
    fs::ForEachName(folder, folderPath, [&names](const std::string& name) {
      if (IsTemporaryName(name)) names.push_back(name);
    });
  }
  std::vector<std::string> found;
  for (auto name = names.begin(); name != names.end();) {
    if (IsTemporaryNameOf(*name, leaf)) {
      found.push_back(std::move(*name));
      name = names.erase(name);
    } else {
      ++name;
    }
  }
  // In an order of their own, not the folder's: the warnings then come in
  // the same order on every run and system.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

std::string LeftoverTemporaryText(const LeftoverTemporary& leftover) {
  using Fate = LeftoverTemporary::Fate;
  switch (leftover.fate) {
    case Fate::kRemoved:
      return "removed a temporary left by a run that did not finish";
    case Fate::kInUse:
      return "left alone: another run is still writing this temporary";
    case Fate::kCannotTell:
      return "left alone: cannot tell whether another run is still writing this temporary: " + leftover.reason;
    case Fate::kCannotRemove:
      return "cannot remove this temporary, left by a run that did not finish: " + leftover.reason;
  }
  return {};
}

void ForgetListedFolders() {
  const std::lock_guard<std::mutex> lock(ListedLock());
  ListedFolders().clear();
}

std::vector<LeftoverTemporary> SweepLeftoverTemporaries(intptr_t folder, const std::string& folderPath,
                                                        const std::string& leaf) {
  const int saved = LastErrorCode();
  std::vector<LeftoverTemporary> leftovers;
  using Fate = LeftoverTemporary::Fate;
  for (const std::string& name : TemporariesOf(folder, folderPath, leaf)) {
    LeftoverTemporary leftover;
    leftover.path = folderPath + name;
    intptr_t claim = fs::kNoHandle;
    switch (fs::ClaimUnheld(folder, folderPath, name, claim)) {
      case fs::Claim::kClaimed: {
        // Held now by this run alone: no run was writing it, and none can
        // start to meanwhile.
        const fs::Removal removal = fs::RemoveHeld(claim, folder, folderPath, name);
        if (removal == fs::Removal::kFailed) {
          leftover.fate = Fate::kCannotRemove;
          leftover.reason = LastErrorText();
        }
        fs::Close(claim);
        // A name that led to another file by then was renamed or replaced
        // meanwhile: nothing of a leftover.
        if (removal == fs::Removal::kGone) continue;
        break;
      }
      case fs::Claim::kInUse:
        leftover.fate = Fate::kInUse;
        break;
      case fs::Claim::kFailed:
        leftover.fate = Fate::kCannotTell;
        leftover.reason = LastErrorText();
        break;
      case fs::Claim::kGone:
      case fs::Claim::kNotRegular:
        // Renamed into place or removed by its run since the listing, or
        // never a run's file (no run makes links or folders so named).
        continue;
    }
    leftovers.push_back(std::move(leftover));
  }
  SetLastErrorCode(saved);
  return leftovers;
}

}  // namespace platform
