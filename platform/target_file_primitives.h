// The system calls behind TargetFile (platform/target_file.h). The decisions
// (which checks come in which order, what is refused and with which
// result, how the temporary is named, when the bytes are compared and a
// file replaced, what is armed for an interrupt) are made once, in
// target_file.cc; each system's half gives only these steps. Private to the
// layer: target_file.cc and the two target_file halves include it, nothing
// else, and nothing here is part of the layer's contract.
//
// A handle is a descriptor on POSIX and a HANDLE on Windows, kNoHandle for
// none. A folder is given both ways: as the handle held open on it and as
// the path it was reached by (empty or ending with the separator). POSIX
// names a file relative to the handle; Windows names it by the path, and
// holds the handle so that the folder cannot be renamed or removed
// meanwhile. A step that fails leaves the reason in the thread's last error
// (platform/system_error.h).
#ifndef TESSIVAL_PLATFORM_TARGET_FILE_PRIMITIVES_H_
#define TESSIVAL_PLATFORM_TARGET_FILE_PRIMITIVES_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace platform::target_fs {

inline constexpr intptr_t kNoHandle = -1;

// What bears a name (platform/file_system.h) and what the look tells of it.
struct Seen {
  Found found = Found::kError;
  FileIdentity identity;  // known for kRegular
  // Nobody may write it (POSIX: no write permission bit; Windows: the
  // read-only attribute).
  bool readOnly = false;
  // The mode (POSIX) or the attributes (Windows), for the half's own steps.
  uint32_t systemBits = 0;
};

// The codes the shared steps leave in the last error themselves.
// A folder where a file is to be made: what opening it for writing says.
int FolderAtNameErrorCode();
// Commit without an open temporary.
int NotOpenErrorCode();
// No memory for the comparison's buffer.
int NoMemoryErrorCode();

// What the last error says of a step that failed.
bool LastErrorIsNameTaken();   // something bears the name already
bool LastErrorIsNoSuchFile();  // nothing bears the name
// An open that follows no link met one (POSIX only: Windows opens the link
// itself, which the look at the handle then tells apart).
bool LastErrorIsLinkMet();

void Close(intptr_t handle);
// Closes `handle` on a path that has failed already, keeping the last error.
void CloseKeepingError(intptr_t handle);

// --- Open

// Whether every part of `relativePath` can be a file name on this system;
// false leaves the reason (an invalid name) in the last error.
bool HoldsNames(const std::string& relativePath);

// Opens the folder the caller chose (empty: the current one). It is the
// user's own choice: a link there is followed.
bool OpenChosenFolder(const std::string& folder, intptr_t& handle);

enum class FolderStep { kOpened, kLink, kFailed };

// Opens the folder `name` in `parent`, never through a link; `path` is the
// same folder named from the start, with the separator at its end.
FolderStep OpenFolderOnTheWay(intptr_t parent, const std::string& name, const std::string& path, intptr_t& handle);

// Looks at `name` in the folder without following a link. A missing name
// is kNothing; kError leaves the reason in the last error.
Seen LookAt(intptr_t folder, const std::string& folderPath, const std::string& name);

// Creates `name` in the folder, failing when anything bears it (a link
// included), open for writing, reading back and removal while it is open;
// kNoHandle on failure.
intptr_t CreateNew(intptr_t folder, const std::string& folderPath, const std::string& name);

// Gives the new `file` what it takes over from the regular file `replaced`
// that bears its name now, where the system keeps that in the file. Failing
// leaves what a new file gets.
void TakeOverPermissions(intptr_t file, const Seen& replaced);

// Who the open `file` is; unknown when the system cannot say.
FileIdentity IdentityOf(intptr_t file);

// --- Commit

// What Windows reads of the written file before the commit, to give it again
// once the file has its name (POSIX reads nothing).
struct WrittenTimes {
  bool known = false;
  int64_t creation = 0;
  int64_t lastWrite = 0;
};

// Ends the writing of `file`, complete. POSIX closes it (`file` becomes
// kNoHandle, closed even when this fails); Windows keeps it open to the end
// of the commit and reads its times. False: the bytes cannot pass for
// written.
bool EndWriting(intptr_t& file, WrittenTimes& times);

// Opens the existing file `name` in the folder for reading, without
// following a link; kNoHandle on failure.
intptr_t OpenExisting(intptr_t folder, const std::string& folderPath, const std::string& name);

// Whether the open `existing` is the regular file `seen` (not another one
// put at the name between the look and the open); `opened` is its look.
bool IsTheFileSeen(intptr_t existing, const Seen& seen, Seen& opened);

// A handle to read the written file from its start: POSIX opens the
// temporary `name` again in `folder` (the written handle is closed by now),
// Windows rewinds `written` itself. kNoHandle on failure. End each with
// EndReadingWritten.
intptr_t ReadWrittenFromStart(intptr_t written, intptr_t folder, const std::string& name);
void EndReadingWritten(intptr_t reader);

bool SizeOf(intptr_t file, int64_t& size);
// Reads up to `length` bytes; `got` 0 at the end of the file.
bool ReadSome(intptr_t file, char* buffer, size_t length, size_t& got);
// Puts the written bytes on disk.
bool SyncToDisk(intptr_t file);

// Renames `from` to `to` in the folder unless something bears `to`
// (LastErrorIsNameTaken() when it does).
bool RenameNoReplace(intptr_t folder, const std::string& folderPath, const std::string& from, const std::string& to);
// Renames `from` to `to` in the folder, replacing the file that bears `to`.
bool RenameReplacing(intptr_t folder, const std::string& folderPath, const std::string& from, const std::string& to);

// Readies the existing file `name` (looked at as `existing`) for a replacing
// rename where the system would refuse it, and undoes that should the
// rename fail (keeping the rename's error).
bool AllowReplacing(const std::string& folderPath, const std::string& name, const Seen& existing);
void UndoAllowReplacing(const std::string& folderPath, const std::string& name, const Seen& existing);

// Gives the written `file`, which bears `name` now, what it keeps back until
// then: `attributes` (kAttribute... bits; the read-only one too when
// `keepReadOnly`, as the file replaced had it) and again the `times`.
// Windows only; POSIX gave everything at once. Nothing here fails the file.
void Settle(intptr_t file, const std::string& folderPath, const std::string& name, const WrittenTimes& times,
            uint32_t attributes, bool keepReadOnly);

// Removes the open `file` through its handle, whatever its name now: false
// where the system has no such way (POSIX) or refuses.
bool RemoveWhileOpen(intptr_t file);
// Removes the file `name` in the folder (a read-only one too).
void RemoveFile(intptr_t folder, const std::string& folderPath, const std::string& name);

}  // namespace platform::target_fs

#endif  // TESSIVAL_PLATFORM_TARGET_FILE_PRIMITIVES_H_
