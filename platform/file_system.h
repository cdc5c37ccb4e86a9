// What is at a path, and the small operations on it that the modules need
// beside their own files: whether a name is taken, whether it names a
// folder and how large it is, removing it, and the key names are compared
// by (who a file is: platform/file_identity.h). A call that fails leaves
// the reason in the thread's last error (platform/system_error.h).
#ifndef TESSIVAL_PLATFORM_FILE_SYSTEM_H_
#define TESSIVAL_PLATFORM_FILE_SYSTEM_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/file_identity.h"

namespace platform {

// --- The name itself: a link is seen, not followed

// True when something (a file, a folder, a link even if it leads nowhere)
// bears the name `path`.
bool PathExists(const std::string& path);

// Removes the file `path` (a link itself, never what it leads to). False
// when the system refuses.
bool RemoveFile(const std::string& path);

// --- What the name leads to, links followed: what a front end looks up
// before the core takes a path (whether an output folder it was given is
// one, how large an input is)

// True when `path` names a folder. False when it names nothing that can be
// reached, or something else (the system's "not a folder" code then).
bool IsFolder(const std::string& path);

// The size in bytes of what `path` names; false when it cannot be looked
// up.
bool SizeOfNamedFile(const std::string& path, uint64_t& size);

// Who the file `path` names is; unknown when it cannot be looked up.
FileIdentity IdentityOfNamedFile(const std::string& path);

// When the file `path` names was last written, in the system's own units
// (only compared with another such time); false when it cannot be looked
// up.
bool LastWriteTimeOfNamedFile(const std::string& path, int64_t& time);

// The same of the regular file that bears the name itself; false for a
// link, a folder, anything else, or nothing there.
bool LastWriteTimeOfRegularFile(const std::string& path, int64_t& time);

// The process's current folder, as UTF-8 on Windows; empty (the reason in
// the last error) when the system cannot tell it. For the links of a page
// to files named relative to it.
std::string CurrentFolder();

// --- One state of a file, the name itself (a link is not followed)

// What tells one state of a regular file from every other: who it is, its
// size, and when anything about it last changed, as the system keeps that
// itself (POSIX: the change time, which no call sets; Windows: the change
// time). Taken again later, an equal stamp is the very file, untouched
// since: neither written, renamed, linked nor given other permissions.
struct FileStamp {
  FileIdentity identity;
  uint64_t size = 0;
  int64_t changed = 0;  // in the system's own units

  bool SameAs(const FileStamp& other) const {
    return identity.SameAs(other.identity) && size == other.size && changed == other.changed;
  }
};

// The stamp of the regular file `path`. False when the name bears none, or
// it cannot be looked at.
bool StampOfFile(const std::string& path, FileStamp& stamp);

enum class StampedRemoval {
  kRemoved,
  kChanged,  // the name bears another file, or the file changed: left as it is
  kGone,     // nothing bears the name
  kFailed,   // the system refused (the reason in the last error)
};
// Removes the file `path` (a read-only one too) only while it bears
// `stamp`.
StampedRemoval RemoveFileIfUnchanged(const std::string& path, const FileStamp& stamp);

// What names one file, whatever the spelling of the way to it: the folder
// the name is in (its identity, links followed) and the last part of the
// name as the system compares names (POSIX: its bytes; Windows: with the
// letters folded as its file systems fold them). Paths with equal keys name
// one file, or would once it is made. A folder that cannot be looked at
// (missing, say) is known by its path as written.
struct NameKey {
  FileIdentity folder;
  std::string folderPath;  // empty when the folder is known
  std::string name;

  bool operator<(const NameKey& other) const;
  bool operator==(const NameKey& other) const { return !(*this < other) && !(other < *this); }
};
NameKey NameKeyOf(const std::string& path);

// NameKeyOf for many paths, each folder looked at once: a batch of a
// million names in a few folders costs a few looks, not a million.
class NameKeys {
 public:
  NameKey Of(const std::string& path);

 private:
  std::map<std::string, FileIdentity> m_folders;  // folder part -> who it is
};

// --- Folders: walked for the files under them, and made for outputs

// Calls `onFile` with the path of every file under the folder `folder`
// (`folder`, a separator and the names below it), each folder's names
// taken in byte order and its folders walked where they come. A link is
// taken as a file unless it leads to a folder, which is not followed (so a
// walk never loops); pipes, devices and sockets are left out. A folder that
// cannot be read is handed to `onUnreadable` with the reason in the last
// error, and the walk goes on past it.
void WalkFolder(const std::string& folder, const std::function<void(const std::string& path)>& onFile,
                const std::function<void(const std::string& path)>& onUnreadable);

// True when a file can be made in the folder `folder` (POSIX: the rights
// the system grants this process, a read-only mount too; Windows: a file
// is made there and removed). False with the reason in the last error.
bool CanMakeFilesIn(const std::string& folder);

// Makes the folder `path` and the folders above it that are missing, each
// with the system's default rights (POSIX: 0777 less the umask). True when
// `path` is a folder afterwards; false with the last error set, the
// folders already made left in place.
bool MakeFolders(const std::string& path);

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_FILE_SYSTEM_H_
