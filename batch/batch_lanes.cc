#include "batch/batch_lanes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "batch/input_kinds.h"
#include "core/path_parts.h"
#include "platform/file_system.h"

namespace {

namespace fs = std::filesystem;

// Folders as spelled, and as resolved.
using ResolvedFolders = std::unordered_map<std::string, std::string>;

// The folder part of `path` (up to its last separator), as one spelling for all
// the ways of naming it (relative, through links, with "." or ".."), so
// that two entries naming one folder differently still meet. Each spelling
// is resolved once (`resolved` keeps them, and the text returned lives as
// long; `last` is the one looked up before): the system looks up every part
// of the folder's path, and a batch's entries share a few folders.
const std::string& CanonicalFolderOf(const std::string& path, ResolvedFolders& resolved,
                                     const ResolvedFolders::value_type*& last) {
  const std::string_view part = FolderPartOf(path);
  // The list is sorted: an entry's folder is most often the one before.
  if (last != nullptr && last->first == part) return last->second;
  auto [at, added] = resolved.try_emplace(std::string(part));
  last = &*at;
  if (!added) return at->second;
  const fs::path folder = part.empty() ? fs::path(".") : fs::path(std::string(part));
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(folder, error);
  if (error) canonical = fs::absolute(folder, error).lexically_normal();
  std::string text = canonical.string();
  while (text.size() > 1 && IsFolderSeparator(text.back())) text.pop_back();
  at->second = std::move(text);
  return at->second;
}

// The chains of chained kinds: the kind, and with a carry-over by folder
// the folder as resolved.
using ChainKey = std::pair<const InputKind*, std::string>;

// The key of the chain that an entry of `kind` read in `folder` is in; false
// when it is in none.
bool ChainKeyOf(const InputKind* kind, const std::string& folder, const ConversionOptions& options, ChainKey& key) {
  if (kind == nullptr || kind->lanes != LaneRule::kChain || options.carryOver == CarryOver::kNone) return false;
  key = {kind, options.carryOver == CarryOver::kFolder ? folder : std::string()};
  return true;
}

// Entries whose files a thread looks up at a time: enough that handing out
// a share costs nothing beside the system's look-ups, few enough that a
// list of thousands keeps every thread busy.
constexpr size_t kLookupsPerShare = 4096;

// An ORG file already there that is one of the entries' inputs (a hard
// link, say): the entry writing it and the one reading it meet.
struct OrgIdentity {
  size_t entry;
  platform::FileIdentity identity;
};

struct Identities {
  std::vector<platform::FileIdentity> inputs;  // each entry's
  std::vector<OrgIdentity> orgFiles;            // of the ORG files there, in no order
};

// The identity of each entry's file, and of its ORG files already there,
// looked up on up to `jobs` threads: a list of a million names took that
// many look-ups of the system one after another, which made the batch's
// preparation slower with -j than with one thread, which does without
// them. The ORG files are looked up only for inputs that are there.
Identities IdentitiesOf(const InputList& entries, const ConversionOptions& options) {
  Identities identities;
  identities.inputs.resize(entries.size());
  std::mutex orgMutex;
  std::atomic<size_t> next{0};
  const auto lookUp = [&] {
    std::vector<OrgIdentity> found;
    for (;;) {
      const size_t first = next.fetch_add(kLookupsPerShare);
      if (first >= entries.size()) break;
      const size_t end = std::min(entries.size(), first + kLookupsPerShare);
      for (size_t i = first; i < end; ++i) {
        identities.inputs[i] = platform::IdentityOfNamedFile(entries[i]);
        const InputKind* kind = KindOf(entries[i]);
        if (!identities.inputs[i].known || kind == nullptr) continue;
        for (const std::string& org : kind->orgFiles(entries[i], options)) {
          const platform::FileIdentity there = platform::IdentityOfNamedFile(org);
          if (there.known) found.push_back({i, there});
        }
      }
    }
    const std::lock_guard<std::mutex> lock(orgMutex);
    identities.orgFiles.insert(identities.orgFiles.end(), found.begin(), found.end());
  };
  const unsigned jobs = options.jobs;
  const size_t shares = (entries.size() + kLookupsPerShare - 1) / kLookupsPerShare;
  const size_t threadCount = std::min<size_t>(jobs, shares);
  std::vector<std::thread> threads;
  threads.reserve(threadCount);
  for (size_t t = 1; t < threadCount; ++t) {
    try {
      threads.emplace_back(lookUp);
    } catch (const std::system_error&) {
      break;  // the threads there are take the rest
    }
  }
  lookUp();
  for (std::thread& thread : threads) thread.join();
  return identities;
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
  // (Texts kept in `resolved`: most entries share them.)
  std::vector<std::array<const std::string*, 2>> folders(entries.size());
  ResolvedFolders resolved;  // folder as spelled -> as resolved
  const ResolvedFolders::value_type* lastRead = nullptr;
  const ResolvedFolders::value_type* lastWritten = nullptr;
  std::unordered_map<std::string, size_t> extractedInto;  // folder -> an entry writing files there
  // One file named twice (a link, a hard link, "./"): the second would find
  // it locked by the first, where one thread converts both.
  std::map<std::pair<uint64_t, uint64_t>, size_t> inputs;  // file -> its first entry
  const Identities identities = IdentitiesOf(entries, options);
  for (size_t i = 0; i < entries.size(); ++i) {
    // Without an output folder an entry writes where it reads.
    const std::string* read = &CanonicalFolderOf(entries[i], resolved, lastRead);
    folders[i] = {read, options.outputFolder.empty()
                            ? read
                            : &CanonicalFolderOf(options.Placed(entries[i]), resolved, lastWritten)};
    if (const platform::FileIdentity& input = identities.inputs[i]; input.known) {
      auto [at, added] = inputs.emplace(std::make_pair(input.device, input.file), i);
      if (!added) Join(parent, at->second, i);
    }
    const InputKind* kind = KindOf(entries[i]);
    if (kind == nullptr) continue;
    switch (kind->lanes) {
      case LaneRule::kNone:
      case LaneRule::kChain:
        // A chain's files run at once, their samples handed on as each
        // is done (ConvertAll).
        break;
      case LaneRule::kIntoFolder: {
        auto [at, added] = extractedInto.emplace(*folders[i][1], i);
        if (!added) Join(parent, at->second, i);
        break;
      }
    }
  }
  // An entry's ORG file that is another's input: on Windows the reader
  // holds it open, and the ORG file could not take its name meanwhile.
  for (const OrgIdentity& org : identities.orgFiles) {
    if (auto at = inputs.find({org.identity.device, org.identity.file}); at != inputs.end()) Join(parent, at->second, org.entry);
  }
  if (!extractedInto.empty()) {
    // A cabinet's files may go into folders below its own: every entry
    // reading or writing there or below meets it.
    for (size_t i = 0; i < entries.size(); ++i) {
      for (const std::string* placed : folders[i]) {
        std::string folder = *placed;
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

std::vector<size_t> CarryChains(const InputList& entries, const ConversionOptions& options) {
  std::vector<size_t> first(entries.size());
  std::map<ChainKey, size_t> chains;
  ResolvedFolders resolved;
  const ResolvedFolders::value_type* last = nullptr;
  for (size_t i = 0; i < entries.size(); ++i) {
    first[i] = i;
    const InputKind* kind = KindOf(entries[i]);
    ChainKey key;
    // Only a carry-over by folder needs the folder looked up.
    const bool byFolder = options.carryOver == CarryOver::kFolder && kind != nullptr && kind->lanes == LaneRule::kChain;
    if (!ChainKeyOf(kind, byFolder ? CanonicalFolderOf(entries[i], resolved, last) : std::string(), options, key)) {
      continue;
    }
    first[i] = chains.emplace(std::move(key), i).first->second;
  }
  return first;
}
