// The system calls behind an output's files: the temporary every output is
// written to (platform/temporary_file.h) and what the output text file
// (platform/text_file.h) and an extraction's target (platform/
// target_file.h) look at beside it. The decisions are made once, in
// temporary_file.cc, text_file.cc and target_file.cc; each system's half
// (output_file_posix.cc, output_file_win32.cc) gives only these steps.
// Private to the layer: nothing here is part of its contract.
//
// A handle is a descriptor on POSIX and a HANDLE on Windows, kNoHandle for
// none. A folder is given both ways: as the handle held open on it and as
// the path it was reached by (empty or ending with a separator). POSIX
// names a file relative to the handle; Windows names it by the path, and
// holds the handle so that the folder cannot be renamed or removed
// meanwhile. A folder given without a handle (kNoHandle) is named by its
// path alone, from the current folder. A step that fails leaves the reason
// in the thread's last error (platform/system_error.h).
#ifndef TESSIVAL_PLATFORM_OUTPUT_FILE_PRIMITIVES_H_
#define TESSIVAL_PLATFORM_OUTPUT_FILE_PRIMITIVES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_identity.h"

namespace platform::output_fs {

inline constexpr intptr_t kNoHandle = -1;

// What bears a name (platform/file_identity.h) and what the look tells of it.
struct Seen {
  Found found = Found::kError;
  FileIdentity identity;  // known for kRegular
  // Nobody may write it (POSIX: no write permission bit; Windows: the
  // read-only attribute).
  bool readOnly = false;
  // The mode (POSIX) or the attributes (Windows), for the half's own steps.
  uint32_t systemBits = 0;
  // POSIX: the owner and group, which a file that replaces it may keep.
  uint32_t owner = 0;
  uint32_t group = 0;
};

// The characters that end a folder's name in a path: '/' on POSIX, '\' and
// '/' on Windows.
std::string_view FolderSeparators();

// The codes the shared steps leave in the last error themselves.
// A folder where a file is to be made: what opening it for writing says.
int FolderAtNameErrorCode();
// A step on a file that is not open.
int NotOpenErrorCode();

// Whether the last error says that something bears the name already.
bool LastErrorIsNameTaken();

void Close(intptr_t handle);
// Closes `handle` on a path that has failed already, keeping the last error.
void CloseKeepingError(intptr_t handle);

// --- Looks at a name

// Looks at `name` in the folder without following a link. A missing name
// (or a missing folder on the way) is kNothing; kError leaves the reason in
// the last error.
Seen LookAt(intptr_t folder, const std::string& folderPath, const std::string& name);
// What the open `file` is; kError (the reason in the last error) when the
// system cannot say.
Seen LookAtOpen(intptr_t file);
// Who the file `name` leads to, through a link; unknown when that cannot
// be asked.
FileIdentity IdentityThrough(intptr_t folder, const std::string& folderPath, const std::string& name);
// Whether the caller may write the existing file `name`, asked of the
// system in a way that changes nothing in it; false leaves why not in the
// last error.
bool MayWrite(intptr_t folder, const std::string& folderPath, const std::string& name);

// --- The temporary

// Creates `name` in the folder, failing when anything bears it (a link
// included): hidden where the system keeps that in an attribute, and open
// for writing; with `readBack` also for reading back and removal while it
// is open (only there: on Windows a reader that does not share removal
// cannot open a file held with the right to remove it). kNoHandle on
// failure.
intptr_t CreateNew(intptr_t folder, const std::string& folderPath, const std::string& name, bool readBack);
// Who the open `file` is; unknown when the system cannot say.
FileIdentity IdentityOf(intptr_t file);

// Gives the new `file` the permission bits of the regular file `replaced`
// that bears its final name, where the system keeps them in the file
// (POSIX). False when the system refuses; the file then has what a new file
// gets.
bool TakeOverPermissions(intptr_t file, const Seen& replaced);
// Gives the new `file` the owner and group of `replaced`, as far as the
// system lets the caller (POSIX; a change of owner clears the set-id bits,
// so it comes before TakeOverPermissions). Failing leaves the caller's; the
// last error is kept.
void TakeOverOwner(intptr_t file, const Seen& replaced);

// Writes all `length` bytes; a write that moves nothing fails.
bool WriteAll(intptr_t file, const void* bytes, size_t length);
// Ends the hidden state of the complete temporary `file` (`name` in the
// folder) where the system keeps it in an attribute: Windows gives it the
// attributes of a file the system makes. POSIX hides by the leading dot
// alone, which the rename ends. False when the file stays hidden.
bool Unhide(intptr_t file, intptr_t folder, const std::string& folderPath, const std::string& name);
// Closes the written `file` (closed even when this fails). False: the
// bytes cannot pass for written.
bool CloseWritten(intptr_t file);

// Renames `from` to `to` in the folder unless something bears `to`
// (LastErrorIsNameTaken() when it does).
bool RenameNoReplace(intptr_t folder, const std::string& folderPath, const std::string& from, const std::string& to);
// Renames `from` to `to` in the folder, replacing what bears `to` (a file,
// or a link itself, never what it leads to).
bool RenameReplacing(intptr_t folder, const std::string& folderPath, const std::string& from, const std::string& to);

// Removes the open `file` through its handle, whatever its name now: false
// where the system has no such way (POSIX) or refuses.
bool RemoveWhileOpen(intptr_t file);
// Removes the file `name` in the folder (a read-only one too). A name that
// nothing bears any more counts as removed.
bool RemoveFile(intptr_t folder, const std::string& folderPath, const std::string& name);

// --- Holding a file in use, and telling one that nobody holds
//
// A run holds each temporary (and its note, platform/note_file.h) while it
// is in use, so that a later run tells one left by a run that did not
// finish from one still being written. POSIX: an advisory lock (flock) on
// a handle of its own, which outlives the closing of the written one.
// Windows: a second handle to the open file, whose sharing (no writer
// beside it) keeps every claim out; a claim opens the file for removal
// without sharing reading or writing, which fails while anyone has it
// open to read or write.

// A handle that holds the open `file` in use from now on, apart from
// `file` itself (closed with Close). kNoHandle when another claims it
// already (LastErrorIsHeldByAnother: a later run's claim came between the
// making and the hold), or when the system gives no handle.
intptr_t HoldInUse(intptr_t file);
// Whether the last error says that another holds or claims the file.
bool LastErrorIsHeldByAnother();

// Calls `each` with the name of every entry of the folder ("." and ".."
// left out). False, with the reason in the last error, when the folder
// cannot be listed.
bool ForEachName(intptr_t folder, const std::string& folderPath, const std::function<void(const std::string&)>& each);

enum class Claim {
  kClaimed,     // open, and held: nobody else holds it
  kInUse,       // a run holds it (or another program has it open)
  kGone,        // nothing bears the name
  kNotRegular,  // a link, a folder, a device...: nothing of a run's
  kFailed,      // the system refused (the reason in the last error)
};
// Opens the regular file `name` in the folder, never through a link, for
// reading and removal, and holds it as HoldInUse does, unless somebody
// holds it already.
Claim ClaimUnheld(intptr_t folder, const std::string& folderPath, const std::string& name, intptr_t& claim);

enum class Removal { kRemoved, kGone, kFailed };
// Removes the file that `held` (a claim or a hold) holds, which bears
// `name` in the folder, by that name once it is seen to lead there; kGone
// when the name leads to another file now, or to none, which is then left
// as it is. The caller closes `held` after it.
Removal RemoveHeld(intptr_t held, intptr_t folder, const std::string& folderPath, const std::string& name);

// Whether the open `file` is the caller's own, where the system tells
// owners apart in a way a program can rely on (POSIX: its owner is the
// effective user); Windows answers yes.
bool OwnedByCaller(intptr_t file);

// Reads the open `file` from where it stands, up to `most` bytes or its
// end, into `bytes`.
bool ReadUpTo(intptr_t file, size_t most, std::string& bytes);

}  // namespace platform::output_fs

#endif  // TESSIVAL_PLATFORM_OUTPUT_FILE_PRIMITIVES_H_
