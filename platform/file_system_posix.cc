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

}  // namespace file_system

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
