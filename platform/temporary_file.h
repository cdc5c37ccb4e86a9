// The one way an output's bytes reach its final name, for every kind of
// output (the output text file, platform/text_file.h; an extraction's
// target, platform/target_file.h): a temporary beside the final name under
// a hidden name of its own (platform/temporary_name.h), armed for removal
// on an interrupt (platform/interrupt_cleanup.h) from the moment it exists,
// written, closed, and renamed to the final name once complete. Private to
// the layer: only platform/ files use it (text_file.h and target_file.h
// hold one, which is why they include it).
//
// The steps that change what an interrupt must remove hold the interrupt
// lock: making the temporary and arming it, and renaming it and disarming
// it (arming the final name instead, when asked). An interrupt falls before
// or after them, never inside. A failed call leaves its reason in the
// thread's last error (platform/system_error.h).
//
// The temporary is held in use (platform/output_file_primitives.h) from its
// making until it is renamed or removed, its closing between included, so
// that a later run never takes it for one left by a run that did not
// finish. Before making it, the temporaries of the same output that such
// runs left in the folder are removed (platform/leftover_temporaries.h);
// what was found is the caller's to tell.
#ifndef TESSIVAL_PLATFORM_TEMPORARY_FILE_H_
#define TESSIVAL_PLATFORM_TEMPORARY_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/interrupt_cleanup.h"
#include "platform/leftover_temporaries.h"

namespace platform {

class TemporaryFile {
 public:
  // What the open temporary is for.
  enum class Use {
    kWrite,     // written, then closed and renamed
    kReadBack,  // also read back, and removed, through its handle
  };

  enum class Moved {
    kMoved,      // the file bears the final name
    kNameTaken,  // something bore the final name, which was not to be replaced; untouched
    kFailed,
  };

  TemporaryFile() = default;
  // Remove().
  ~TemporaryFile() { static_cast<void>(Remove()); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Makes the temporary of `finalName` in a folder (platform/
  // output_file_primitives.h: `folder` its handle or -1, `folderPath` empty
  // or ending with a separator), which the caller holds for as long as this
  // object has a file there, open for `use`. The name is fresh and the file
  // exclusively created, so that it is nobody else's; one taken already is
  // drawn again, a few times. Removes what an earlier Create left first,
  // then the leftover temporaries of `finalName` in the folder (Leftovers).
  // False: nothing was made.
  bool Create(intptr_t folder, const std::string& folderPath, const std::string& finalName, Use use);
  // What the last Create found of the temporaries that runs which did not
  // finish left of the same output.
  const std::vector<LeftoverTemporary>& Leftovers() const { return m_leftovers; }

  bool IsOpen() const { return m_hFile != -1; }
  // The open file's handle, for the system's own steps on it.
  intptr_t Handle() const { return m_hFile; }
  // The temporary's name in its folder and its path (the folder's path and
  // the name, as armed); empty when there is no temporary (none made, or
  // moved into place).
  const std::string& Name() const { return m_name; }
  const std::string& Path() const { return m_path; }

  // Writes all `length` bytes. Safe from another thread than the owner's,
  // one at a time, while the owner does not change the file.
  bool Write(const void* bytes, size_t length) const;
  // Ends the hidden state of the complete temporary where the system keeps
  // it in an attribute (Windows). False when the file stays hidden.
  bool Unhide() const;
  // Closes the written file (closed even when this fails). False: the bytes
  // cannot pass for written.
  bool Close();

  // Renames the temporary (open or closed) to the final name, replacing
  // what bears it when `replace` says so. With the rename it is disarmed
  // and, when `armFinal` is given, the final name armed in its place, with
  // no gap; the caller disarms that. An open file stays open. The hold ends
  // with the rename, unless `keepHold` is given: the handle that holds the
  // file is then the caller's, to close (a note that tells later runs that
  // its run is going on, platform/note_file.h).
  Moved MoveIntoPlace(bool replace, RemoveOnInterrupt* armFinal, intptr_t* keepHold = nullptr);

  // Closes the file if it is open and removes the temporary if there is one
  // (through the open handle, where the system can); the final name is
  // untouched. False when the temporary stays, because the system refused
  // to remove it (LeftBehindText). The thread's last error is kept.
  bool Remove();
  // After a Remove that failed: "the temporary PATH could not be removed:
  // REASON", to follow the message of what failed first; empty otherwise.
  const std::string& LeftBehindText() const { return m_leftBehind; }

 private:
  intptr_t m_hFolder = -1;
  std::string m_folderPath;
  std::string m_finalName;
  std::string m_name;
  std::string m_path;
  intptr_t m_hFile = -1;
  // Holds the file in use while it has the temporary's name, beside the
  // written handle, which closes before the rename.
  intptr_t m_hHold = -1;
  RemoveOnInterrupt m_armed;
  std::vector<LeftoverTemporary> m_leftovers;
  std::string m_leftBehind;
};

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_TEMPORARY_FILE_H_
