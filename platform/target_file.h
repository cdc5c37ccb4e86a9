// An output file of an extraction: a file named by outside input (a name
// stored in an archive), put in place inside one folder. These are the
// system's steps; which file at the name is refused, compared or replaced,
// and when, is the caller's (cabinet/extraction_target.h).
//
// Nothing is written at the target's name until the file is complete: the
// bytes go to a temporary file beside it (hidden, named
// `.NAME.tessival-XXXXXX`), removed on an interrupt (platform/
// interrupt_cleanup.h) while it exists, and given the target's name by
// PlaceNew or Replace.
//
// No step follows a symbolic link, at the target or at a folder on the way
// to it, so the file lands inside the folder it was meant for. A failed
// call leaves its reason in the thread's last error (platform/
// system_error.h).
#ifndef TESSIVAL_PLATFORM_TARGET_FILE_H_
#define TESSIVAL_PLATFORM_TARGET_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_stamps.h"
#include "platform/file_identity.h"
#include "platform/interrupt_cleanup.h"
#include "platform/leftover_temporaries.h"
#include "platform/temporary_file.h"

namespace platform {

class TargetFile {
 public:
  enum class ReachResult {
    kReached,  // the target's folder is held
    kFailed,   // the system refused (a missing folder, no permission, a name it cannot hold...)
    kIsLink,   // a folder on the way is a symbolic link
  };

  // What bears the target's name, seen without following a link.
  struct Look {
    Found found = Found::kError;
    FileIdentity identity;  // known for kRegular
    bool readOnly = false;  // nobody may write it
    // The system's own record of it (the mode, or the attributes), for the
    // steps it is handed back to; not the caller's to read.
    uint32_t systemBits = 0;
  };

  enum class PlaceResult {
    kPlaced,     // the written file bears the target's name
    kNameTaken,  // something bears the name; it was left untouched
    kFailed,
  };

  enum class OpenResult {
    kOpened,   // the file seen is open for reading
    kGone,     // nothing bears the name any more
    kSwapped,  // another file bears the name since the look
    kIsLink,   // a symbolic link bears the name since the look
    kFailed,   // the system refused
  };

  // A file open for reading from its start, in pieces of one size: for a
  // comparison, which takes the same pieces of two files.
  class Reader {
   public:
    // Little memory, and large enough that the system reads ahead.
    static constexpr size_t kPieceSize = 1 << 16;

    Reader() = default;
    ~Reader() { Close(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool Size(int64_t& size) const;
    // The next kPieceSize bytes, fewer only at the end of the file (none
    // there). False when the system refuses, or no memory is left for the
    // piece. Valid until the next call.
    bool Next(std::string_view& piece);
    // Lets the file go; the thread's last error is kept.
    void Close();

   private:
    friend class TargetFile;
    intptr_t m_hFile = -1;
    // The written file's reader, which ends as the system reads that file
    // (its own handle, on Windows).
    bool m_bWritten = false;
    std::unique_ptr<char[]> m_piece;
  };

  TargetFile() = default;
  // Abandon().
  ~TargetFile();
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  // Reaches the folder that holds the target `folder` + `relativePath` and
  // holds it, so that the temporary and the target are reached there even
  // if a folder on the way is renamed meanwhile; nothing is made. `folder`
  // is empty (the current folder) or ends with the separator; it is the
  // user's own choice and is taken as it is. `relativePath` uses '/'
  // between its parts; no folder of it is created, and none may be a
  // symbolic link. Its last part names the target: empty or "." is kFailed
  // (what making a file at a folder says). On Windows a `relativePath`
  // holding a character that no file name there holds (':', '<', '>', '"',
  // '|', '?', '*' or a control character) is kFailed (an invalid name)
  // before anything is opened. Abandons what an earlier call left.
  ReachResult Reach(const std::string& folder, const std::string& relativePath);
  // The target's path (not the temporary's).
  const std::string& Path() const { return m_path; }

  // Looks at the target's name. A folder there leaves what making a file
  // there says in the last error; kError leaves the reason.
  Look LookAtTarget() const;

  // Makes the temporary in the folder reached. `atTarget` is the look at the
  // target's name: a regular file there hands the written file its
  // permission bits, where the system keeps them in the file (POSIX).
  // Otherwise the written file gets the usual read and write permissions,
  // less the user's umask.
  bool CreateTemporary(const Look& atTarget);
  bool IsOpen() const { return m_temporary.IsOpen(); }
  // What CreateTemporary found of the temporaries that runs which did not
  // finish left at the target (platform/leftover_temporaries.h), for the
  // caller to tell.
  const std::vector<LeftoverTemporary>& Leftovers() const { return m_leftovers; }
  // Who the written file is, from its making on; unknown when the system
  // cannot say. It keeps that when it takes the target's name.
  const FileIdentity& WrittenIdentity() const { return m_written; }

  // Writes all `length` bytes, or returns false.
  bool Write(const void* bytes, size_t length);
  // Sets the last-write time to `local`, read as local time through the
  // machine's time zone; the last-access time is left as it is. Where the
  // system keeps a settable creation time, it gets the same value. False
  // when the system refuses; the file's times then stay as they were.
  bool SetLastWriteTimeLocal(const CalendarTime& local);
  // Gives the file those of `attributes` that the system knows; without a
  // call it has the archive attribute alone. False when the system refuses.
  // (Windows gives them when the file takes its name: until then the
  // temporary stays hidden and writable.)
  bool ApplyAttributes(const FileAttributes& attributes);

  // Ends the writing: the written file is complete. False when its bytes
  // cannot pass for written, or nothing is open.
  bool EndWriting();

  // After EndWriting: gives the written file the target's name unless
  // something bears it. With `armTarget` the target is armed on it for
  // removal on an interrupt from the moment it bears the name, with no gap;
  // the caller disarms it.
  PlaceResult PlaceNew(RemoveOnInterrupt* armTarget);

  // Opens the regular file `seen` (LookAtTarget) at the target's name into
  // `reader`, never through a link, and tells whether it is still that file;
  // `opened` is the look at the file opened.
  OpenResult OpenExisting(const Look& seen, Reader& reader, Look& opened);
  // After EndWriting: reads the written file from its start into `reader`.
  bool ReadWritten(Reader& reader);

  // After EndWriting: replaces the file `existing` (OpenExisting's look),
  // read-only or not, with the written file, which takes over its read-only
  // state. The written bytes are on disk before the name changes hands, so
  // that a power loss cannot leave the replaced file's name empty. False:
  // `existing` bears the name as it did.
  bool Replace(const Look& existing);

  // Closes and removes the temporary if there is one and lets the folder
  // go; the target is untouched. Reports nothing; the thread's last error is
  // kept. False when the temporary stays (LeftBehindText).
  bool Abandon();
  // After an Abandon that failed: "the temporary PATH could not be removed:
  // REASON", to follow a message; empty otherwise.
  const std::string& LeftBehindText() const { return m_temporary.LeftBehindText(); }

 private:
  std::string m_path;
  // The folder holding the target, and its path as the caller named it (as
  // the armed paths are).
  intptr_t m_hFolder = -1;
  std::string m_folderPath;
  std::string m_leafName;
  TemporaryFile m_temporary;
  std::vector<LeftoverTemporary> m_leftovers;
  FileIdentity m_written;
  // Windows: the attributes the file takes with its name (POSIX gives them
  // at once).
  FileAttributes m_attributes;
};

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_TARGET_FILE_H_
