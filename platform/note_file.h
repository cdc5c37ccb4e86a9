// A small file a run keeps beside its outputs to tell a later run what it
// leaves there until it ends (an extraction's note, cabinet/
// extraction_note.h). It is written whole through the commit core
// (platform/temporary_file.h), never over anything that bears its name, and
// held from the moment it has its name until its run removes it or lets it
// go, by the hold a temporary is held by (platform/output_file_primitives.h):
// a later run tells the note of a run still going from one a run left that
// did not finish, and takes over only the latter. An interrupt removes it
// while it is held. A failed call leaves its reason in the thread's last
// error (platform/system_error.h).
#ifndef TESSIVAL_PLATFORM_NOTE_FILE_H_
#define TESSIVAL_PLATFORM_NOTE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/interrupt_cleanup.h"
#include "platform/leftover_temporaries.h"

namespace platform {

class NoteFile {
 public:
  enum class Taken {
    kTaken,  // read, and held from now on
    kNone,   // nothing bears the name
    kInUse,  // a run holds it: left alone
    kOther,  // a link, a folder, a device, another user's file: nothing of this user's runs; left alone
    kFailed,
  };

  NoteFile() = default;
  // LetGo().
  ~NoteFile() { LetGo(); }
  NoteFile(const NoteFile&) = delete;
  NoteFile& operator=(const NoteFile&) = delete;

  // Takes over the note at `path` that no run holds and the caller owns
  // (platform/output_file_primitives.h: OwnedByCaller): holds it, and reads
  // up to `most` of its bytes into `bytes`. Lets go of a note held before.
  Taken TakeOver(const std::string& path, size_t most, std::string& bytes);

  // Writes `bytes` as the note at `path`: the note held (taken over or
  // written before) is removed first; anything else that bears the name is
  // left as it is, and the note is then not written (false). Held and armed
  // from the moment it has its name.
  bool Write(const std::string& path, std::string_view bytes);
  // What Write found of the temporaries that runs which did not finish
  // left of the note (platform/leftover_temporaries.h), for the caller to
  // tell.
  const std::vector<LeftoverTemporary>& Leftovers() const { return m_leftovers; }

  // Removes the note held; true when none is held. False when it stays
  // (held no more).
  bool Remove();
  // Lets the note held go, leaving it where it is for a later run.
  void LetGo();

 private:
  std::string m_folderPath;
  std::string m_name;
  intptr_t m_hHeld = -1;
  RemoveOnInterrupt m_armed;
  std::vector<LeftoverTemporary> m_leftovers;
};

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_NOTE_FILE_H_
