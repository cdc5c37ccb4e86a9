// What both halves of the file system concern share: the key a name is
// compared by.
#include <algorithm>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_system_primitives.h"

namespace platform {

bool NameKey::operator<(const NameKey& other) const {
  const auto tie = [](const NameKey& k) {
    return std::tie(k.folder.known, k.folder.device, k.folder.file, k.folderPath, k.name);
  };
  return tie(*this) < tie(other);
}

namespace {

// The key of `path`, its folder's identity asked of `identityOf`.
template <typename IdentityOf>
NameKey KeyOf(const std::string& path, IdentityOf identityOf) {
  const size_t slash = path.find_last_of(file_system::kFolderSeparators);
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  // "a.org" is in the current folder; "/a.org" in the root.
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, nameAt);
  NameKey key;
  key.folder = identityOf(folder);
  if (!key.folder.known) {
    key.folder = FileIdentity{};
    key.folderPath = folder;
  }
  key.name = file_system::NameAsCompared(std::string_view(path).substr(nameAt));
  return key;
}

}  // namespace

void WalkFolder(const std::string& folder, const std::function<void(const std::string& path)>& onFile,
                const std::function<void(const std::string& path)>& onUnreadable) {
  // A stack of the folders still to read rather than recursion: a deep
  // tree would otherwise run out of the thread's stack. Each folder's
  // names are pushed in reverse, so that they come off in byte order.
  struct Pending {
    std::string path;
    bool isFolder;
  };
  std::vector<Pending> pending{{folder, true}};
  std::vector<file_system::FolderItem> items;
  while (!pending.empty()) {
    Pending next = std::move(pending.back());
    pending.pop_back();
    if (!next.isFolder) {
      onFile(next.path);
      continue;
    }
    items.clear();
    if (!file_system::ListFolder(next.path, items)) {
      onUnreadable(next.path);
      continue;
    }
    std::sort(items.begin(), items.end(), [](const file_system::FolderItem& a, const file_system::FolderItem& b) {
      return a.name < b.name;  // std::string compares its bytes as unsigned
    });
    const bool endsInSeparator =
        !next.path.empty() && std::string_view(file_system::kFolderSeparators).find(next.path.back()) != std::string_view::npos;
    const std::string prefix = endsInSeparator ? next.path : next.path + file_system::kFolderSeparators[0];
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
      if (item->kind == file_system::ItemKind::kFile || item->kind == file_system::ItemKind::kFolder) {
        pending.push_back({prefix + item->name, item->kind == file_system::ItemKind::kFolder});
      }
    }
  }
}

bool MakeFolders(const std::string& path) {
  if (IsFolder(path)) return true;
  // Up to the nearest folder there is, then each part made down from it.
  std::vector<std::string> missing;
  std::string at = path;
  const std::string_view separators = file_system::kFolderSeparators;
  while (!at.empty()) {
    while (at.size() > 1 && separators.find(at.back()) != std::string_view::npos) at.pop_back();
    if (PathExists(at)) break;
    missing.push_back(at);
    const size_t slash = at.find_last_of(file_system::kFolderSeparators);
    if (slash == std::string::npos) break;
    at.resize(slash + 1);
  }
  for (auto part = missing.rbegin(); part != missing.rend(); ++part) {
    if (!file_system::MakeOneFolder(*part)) return false;
  }
  return IsFolder(path);
}

NameKey NameKeyOf(const std::string& path) { return KeyOf(path, file_system::IdentityOfFolder); }

NameKey NameKeys::Of(const std::string& path) {
  return KeyOf(path, [this](const std::string& folder) {
    auto [at, added] = m_folders.try_emplace(folder);
    if (added) at->second = file_system::IdentityOfFolder(folder);
    return at->second;
  });
}

}  // namespace platform
