// The system calls behind TargetFile (platform/target_file.h) that only an
// extraction's target takes; the steps it shares with the other outputs are
// platform/output_file_primitives.h's, whose handles, folders and last
// error these follow. The order of the steps is target_file.cc's; each
// system's half (target_file_posix.cc, target_file_win32.cc) gives only
// them. Private to the layer: nothing here is part of its contract.
#ifndef TESSIVAL_PLATFORM_TARGET_FILE_PRIMITIVES_H_
#define TESSIVAL_PLATFORM_TARGET_FILE_PRIMITIVES_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_stamps.h"
#include "platform/output_file_primitives.h"

namespace platform::target_fs {

using output_fs::kNoHandle;
using output_fs::Seen;

// No memory for a reading buffer.
int NoMemoryErrorCode();

// What the last error says of a step that failed.
bool LastErrorIsNoSuchFile();  // nothing bears the name
// An open that follows no link met one (POSIX only: Windows opens the link
// itself, which the look at the handle then tells apart).
bool LastErrorIsLinkMet();

// --- The way to the target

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

// --- The written file

// Sets the last-write time of `file` (and, where the system keeps a
// settable creation time, that one) to `local`, read through the machine's
// time zone.
bool SetLastWriteTimeLocal(intptr_t file, const CalendarTime& local);
// Gives the open temporary `file` what of `attributes` the system takes
// before the file has its name: POSIX the read-only state at once, Windows
// nothing (Settle gives them all).
bool ApplyAttributes(intptr_t file, const FileAttributes& attributes);

// What the written file needs once complete: POSIX closes it (the
// comparison opens it again by name); Windows keeps it open to the end of
// the commit, to be compared and settled through its handle.
enum class AfterWriting { kClose, kKeepOpen };
AfterWriting OnceWritten();

// What Windows reads of the written file before it is renamed, to give it
// again once the file has its name (the system may pass a replaced file's
// creation time on to the file that takes its name); POSIX reads nothing.
struct WrittenTimes {
  bool known = false;
  int64_t creation = 0;
  int64_t lastWrite = 0;
};
WrittenTimes TimesBeforeNaming(intptr_t file);

// Gives the written `file`, which bears `name` now, what it keeps back until
// then: `attributes` (the read-only one too when `keepReadOnly`, as the file
// replaced had it) and again the `times`. Windows only; POSIX gave
// everything at once. Nothing here fails the file.
void Settle(intptr_t file, const std::string& folderPath, const std::string& name, const WrittenTimes& times,
            const FileAttributes& attributes, bool keepReadOnly);

// --- Reading

// Opens the existing file `name` in the folder for reading, without
// following a link (nor waiting, should it have become a pipe); kNoHandle
// on failure.
intptr_t OpenExisting(intptr_t folder, const std::string& folderPath, const std::string& name);

// A handle to read the written file from its start: POSIX opens the
// temporary `name` again in the folder (the written handle is closed by
// now), Windows rewinds `written` itself. kNoHandle on failure. End each
// with EndReadingWritten.
intptr_t ReadWrittenFromStart(intptr_t written, intptr_t folder, const std::string& folderPath,
                              const std::string& name);
void EndReadingWritten(intptr_t reader);

bool SizeOf(intptr_t file, int64_t& size);
// Reads up to `length` bytes; `got` 0 at the end of the file.
bool ReadSome(intptr_t file, char* buffer, size_t length, size_t& got);
// Puts the written bytes on disk.
bool SyncToDisk(intptr_t file);

// --- Replacing

// Readies the existing file `name` (looked at as `existing`) for a replacing
// rename where the system would refuse it, and undoes that should the
// rename fail (keeping the rename's error).
bool AllowReplacing(const std::string& folderPath, const std::string& name, const Seen& existing);
void UndoAllowReplacing(const std::string& folderPath, const std::string& name, const Seen& existing);

}  // namespace platform::target_fs

#endif  // TESSIVAL_PLATFORM_TARGET_FILE_PRIMITIVES_H_
