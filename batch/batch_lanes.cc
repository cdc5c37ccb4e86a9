#include "batch/batch_lanes.h"

#include <filesystem>
#include <map>
#include <numeric>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "batch/input_kinds.h"
#include "core/path_parts.h"
#include "platform/file_system.h"

namespace {

namespace fs = std::filesystem;

// The folder part of `path` (up to its last separator), as one spelling for all
// the ways of naming it (relative, through links, with "." or ".."), so
// that two entries naming one folder differently still meet.
std::string CanonicalFolderOf(const std::string& path) {
  const std::string_view part = FolderPartOf(path);
  const fs::path folder = part.empty() ? fs::path(".") : fs::path(std::string(part));
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(folder, error);
  if (error) canonical = fs::absolute(folder, error).lexically_normal();
  std::string text = canonical.string();
  while (text.size() > 1 && IsFolderSeparator(text.back())) text.pop_back();
  return text;
}

// The folder above `folder`; false at the root.
bool Up(std::string& folder) {
  const size_t slash = folder.find_last_of(kFolderSeparators);
  if (slash == std::string::npos || folder.size() <= 1) return false;
  folder.resize(slash == 0 ? 1 : slash);
  return true;
}

size_t Root(std::vector<size_t>& parent, size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

// Joins the lanes of `a` and `b`; the lane is named by its first entry.
void Join(std::vector<size_t>& parent, size_t a, size_t b) {
  a = Root(parent, a);
  b = Root(parent, b);
  if (a != b) parent[std::max(a, b)] = std::min(a, b);
}

}  // namespace

std::vector<size_t> BatchLanes(const InputList& entries, const ConversionOptions& options) {
  std::vector<size_t> parent(entries.size());
  std::iota(parent.begin(), parent.end(), size_t{0});
  // Each entry reads in its own folder and writes in the one its ORG file
  // (or a cabinet's files) goes into.
  std::vector<std::vector<std::string>> folders(entries.size());
  std::unordered_map<std::string, size_t> extractedInto;  // folder -> an entry writing files there
  std::unordered_map<const InputKind*, size_t> chains;     // kind -> its chain's first entry
  // One file named twice (a link, a hard link, "./"): the second would find
  // it locked by the first, where one thread converts both.
  std::map<std::pair<uint64_t, uint64_t>, size_t> inputs;  // file -> its first entry
  for (size_t i = 0; i < entries.size(); ++i) {
    folders[i] = {CanonicalFolderOf(entries[i]), CanonicalFolderOf(options.Placed(entries[i]))};
    if (const platform::FileIdentity input = platform::IdentityOfNamedFile(entries[i]); input.known) {
      auto [at, added] = inputs.emplace(std::make_pair(input.device, input.file), i);
      if (!added) Join(parent, at->second, i);
    }
    const InputKind* kind = KindOf(entries[i]);
    if (kind == nullptr) continue;
    switch (kind->lanes) {
      case LaneRule::kNone:
        break;
      case LaneRule::kChain: {
        auto [at, added] = chains.emplace(kind, i);
        if (!added) Join(parent, at->second, i);
        break;
      }
      case LaneRule::kIntoFolder: {
        auto [at, added] = extractedInto.emplace(folders[i][1], i);
        if (!added) Join(parent, at->second, i);
        break;
      }
    }
  }
  if (!extractedInto.empty()) {
    // A cabinet's files may go into folders below its own: every entry
    // reading or writing there or below meets it.
    for (size_t i = 0; i < entries.size(); ++i) {
      for (std::string folder : folders[i]) {
        do {
          if (auto at = extractedInto.find(folder); at != extractedInto.end()) Join(parent, at->second, i);
        } while (Up(folder));
      }
    }
  }
  std::vector<size_t> lanes(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) lanes[i] = Root(parent, i);
  return lanes;
}
