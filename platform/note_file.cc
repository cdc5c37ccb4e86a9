// NoteFile over the temporary (platform/temporary_file.h) and the system's
// steps that hold and claim files (platform/output_file_primitives.h).
#include "platform/note_file.h"

#include "platform/output_file_primitives.h"
#include "platform/system_error.h"
#include "platform/temporary_file.h"

namespace platform {

namespace fs = output_fs;
using fs::kNoHandle;

namespace {

// The folder's part of `path` (empty, or ending with a separator) and its
// last part.
void SplitPath(const std::string& path, std::string& folderPath, std::string& name) {
  const size_t slash = path.find_last_of(fs::FolderSeparators());
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  folderPath = path.substr(0, nameAt);
  name = path.substr(nameAt);
}

}  // namespace

NoteFile::Taken NoteFile::TakeOver(const std::string& path, size_t most, std::string& bytes) {
  LetGo();
  bytes.clear();
  std::string folderPath;
  std::string name;
  SplitPath(path, folderPath, name);
  intptr_t claim = kNoHandle;
  switch (fs::ClaimUnheld(kNoHandle, folderPath, name, claim)) {
    case fs::Claim::kClaimed:
      break;
    case fs::Claim::kInUse:
      return Taken::kInUse;
    case fs::Claim::kGone:
      return Taken::kNone;
    case fs::Claim::kNotRegular:
      return Taken::kOther;
    case fs::Claim::kFailed:
      return Taken::kFailed;
  }
  // Someone else's file there is no note of the caller's runs, whatever
  // it says: it must not make the caller remove a file of its own.
  if (!fs::OwnedByCaller(claim)) {
    fs::Close(claim);
    return Taken::kOther;
  }
  if (!fs::ReadUpTo(claim, most, bytes)) {
    fs::CloseKeepingError(claim);
    return Taken::kFailed;
  }
  m_folderPath = std::move(folderPath);
  m_name = std::move(name);
  m_hHeld = claim;
  return Taken::kTaken;
}

bool NoteFile::Write(const std::string& path, std::string_view bytes) {
  m_leftovers.clear();
  // The note held goes first: a rename over a file held open is refused on
  // Windows, and the new note takes no name that anything bears.
  if (!Remove()) return false;
  SplitPath(path, m_folderPath, m_name);
  // Read back: the hold then has the right to remove it through its
  // handle, whatever its name.
  TemporaryFile temporary;
  const bool created = temporary.Create(kNoHandle, m_folderPath, m_name, TemporaryFile::Use::kReadBack);
  m_leftovers = temporary.Leftovers();
  // Left hidden where the system keeps that in an attribute: nothing a user
  // needs to see.
  if (!created || !temporary.Write(bytes.data(), bytes.size()) || !temporary.Close()) return false;
  intptr_t hold = kNoHandle;
  if (temporary.MoveIntoPlace(false, &m_armed, &hold) != TemporaryFile::Moved::kMoved) return false;
  m_hHeld = hold;
  return true;
}

bool NoteFile::Remove() {
  if (m_hHeld == kNoHandle) return true;
  const bool removed = fs::RemoveHeld(m_hHeld, kNoHandle, m_folderPath, m_name) != fs::Removal::kFailed;
  // A note that stays is one for a later run: no interrupt removes it.
  m_armed.Disarm();
  fs::CloseKeepingError(m_hHeld);
  m_hHeld = kNoHandle;
  return removed;
}

void NoteFile::LetGo() {
  m_armed.Disarm();
  if (m_hHeld != kNoHandle) fs::Close(m_hHeld);
  m_hHeld = kNoHandle;
}

}  // namespace platform
