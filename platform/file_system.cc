// What both halves of the file system concern share: the key a name is
// compared by.
#include <string_view>
#include <tuple>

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

NameKey NameKeyOf(const std::string& path) { return KeyOf(path, file_system::IdentityOfFolder); }

NameKey NameKeys::Of(const std::string& path) {
  return KeyOf(path, [this](const std::string& folder) {
    auto [at, added] = m_folders.try_emplace(folder);
    if (added) at->second = file_system::IdentityOfFolder(folder);
    return at->second;
  });
}

}  // namespace platform
