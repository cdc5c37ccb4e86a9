#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_system.h"
#include "platform/file_system_primitives.h"
#include "platform/posix_file.h"

namespace platform {

namespace file_system {

const char kFolderSeparators[] = "/";

FileIdentity IdentityOfFolder(const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return posix::IdentityOf(st);
}

// Names are bytes: a file system that folds case (a FAT stick) takes two
// of them for one all the same, which the outputs' own checks then meet.
std::string NameAsCompared(std::string_view name) { return std::string(name); }

bool ListFolder(const std::string& folder, std::vector<FolderItem>& items) {
  DIR* const dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  const std::string prefix = folder.back() == '/' ? folder : folder + '/';
  for (;;) {
    errno = 0;
    const struct dirent* const entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = entry->d_type;
    struct stat st;
    if (type == DT_UNKNOWN) {
      // Some file systems do not say: the name itself is looked at.
      if (::lstat((prefix + name).c_str(), &st) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
    }
    ItemKind kind = ItemKind::kOther;
    if (type == DT_DIR) {
      kind = ItemKind::kFolder;
    } else if (type == DT_REG) {
      kind = ItemKind::kFile;
    } else if (type == DT_LNK) {
      // A link that leads nowhere is taken as a file: its conversion says
      // what is wrong.
      const bool reached = ::stat((prefix + name).c_str(), &st) == 0;
      kind = !reached || S_ISREG(st.st_mode) ? ItemKind::kFile
             : S_ISDIR(st.st_mode)           ? ItemKind::kLinkToFolder
                                             : ItemKind::kOther;
    }
    items.push_back({name, kind});
  }
  const int error = errno;
  ::closedir(dir);
  errno = error;
  return error == 0;
}

bool MakeOneFolder(const std::string& path) {
  // 0777: the umask takes away what the user keeps from others.
  constexpr mode_t kFolderMode = 0777;
  if (::mkdir(path.c_str(), kFolderMode) == 0) return true;
  if (errno != EEXIST) return false;
  if (IsFolder(path)) return true;
  errno = EEXIST;
  return false;
}

}  // namespace file_system

bool CanMakeFilesIn(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool IsFolder(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

FileIdentity IdentityOfNamedFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  return posix::IdentityOf(st);
}

namespace {

int64_t LastWriteTimeFrom(const struct stat& st) {
  constexpr int64_t kNanosecondsPerSecond = 1000000000;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * kNanosecondsPerSecond + st.st_mtim.tv_nsec;
}

}  // namespace

bool LastWriteTimeOfNamedFile(const std::string& path, int64_t& time) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  time = LastWriteTimeFrom(st);
  return true;
}

bool LastWriteTimeOfRegularFile(const std::string& path, int64_t& time) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  time = LastWriteTimeFrom(st);
  return true;
}

bool SizeOfNamedFile(const std::string& path, uint64_t& size) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

// The stamp of what `st` tells of; false for anything but a regular file.
bool StampFrom(const struct stat& st, FileStamp& stamp) {
  if (!S_ISREG(st.st_mode)) return false;
  stamp.identity = posix::IdentityOf(st);
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.changed = static_cast<int64_t>(st.st_ctim.tv_sec) * kNanosecondsPerSecond + st.st_ctim.tv_nsec;
  return true;
}

}  // namespace

bool StampOfFile(const std::string& path, FileStamp& stamp) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && StampFrom(st, stamp);
}

// POSIX removes by name alone: the name is looked at just before, which
// leaves a file put there in the moment between to be removed in its place,
// as any program's removal would.
StampedRemoval RemoveFileIfUnchanged(const std::string& path, const FileStamp& stamp) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? StampedRemoval::kGone : StampedRemoval::kFailed;
  FileStamp now;
  if (!StampFrom(st, now) || !now.SameAs(stamp)) return StampedRemoval::kChanged;
  if (::unlink(path.c_str()) == 0) return StampedRemoval::kRemoved;
  return errno == ENOENT ? StampedRemoval::kGone : StampedRemoval::kFailed;
}

std::string CurrentFolder() {
  std::string folder(256, '\0');
  for (;;) {
    if (getcwd(folder.data(), folder.size()) != nullptr) {
      folder.resize(std::char_traits<char>::length(folder.c_str()));
      return folder;
    }
    if (errno != ERANGE) return {};
    folder.resize(folder.size() * 2);
  }
}

}  // namespace platform
