#include "platform/temporary_file.h"

#include <utility>

#include "platform/output_file_primitives.h"
#include "platform/system_error.h"
#include "platform/temporary_name.h"

namespace platform {

namespace fs = output_fs;
using fs::kNoHandle;

namespace {

// Names drawn for a temporary before giving up. A name is taken only by
// another temporary that drew the same six letters or digits, one chance in
// billions: a run of such meetings means that something answers "taken" to
// every name, which more draws would not change.
constexpr int kNameDraws = 16;

}  // namespace

bool TemporaryFile::Create(intptr_t folder, const std::string& folderPath, const std::string& finalName, Use use) {
  static_cast<void>(Remove());
  m_hFolder = folder;
  m_folderPath = folderPath;
  m_finalName = finalName;
  m_leftovers = SweepLeftoverTemporaries(folder, folderPath, finalName);
  for (int draw = 0; draw < kNameDraws; ++draw) {
    std::string name = TemporaryNameFor(finalName);
    std::string path = folderPath + name;
    bool taken = false;
    {
      // Made and armed under the lock: no interrupt finds it unarmed, and a
      // name taken by another run's temporary is never armed.
      const InterruptsHeld held;
      m_hFile = fs::CreateNew(folder, folderPath, name, use == Use::kReadBack);
      if (m_hFile != kNoHandle) {
        m_hHold = fs::HoldInUse(m_hFile);
        if (m_hHold == kNoHandle && fs::LastErrorIsHeldByAnother()) {
          // Another run's look for leftovers claimed the file between its
          // making and its hold, and removes it: this one draws again.
          fs::Close(m_hFile);
          m_hFile = kNoHandle;
          taken = true;
        } else {
          // Without a hold (no handle left for it) the file is only written
          // unheld: a later run may then remove it, which fails this output
          // at its rename, and loses nothing.
          PauseAtTemporaryForTests();
          m_armed.Arm(path);
        }
      } else {
        taken = fs::LastErrorIsNameTaken();
      }
    }
    if (m_hFile != kNoHandle) {
      m_name = std::move(name);
      m_path = std::move(path);
      return true;
    }
    if (!taken) break;
  }
  return false;
}

bool TemporaryFile::Write(const void* bytes, size_t length) const { return fs::WriteAll(m_hFile, bytes, length); }

bool TemporaryFile::Unhide() const { return fs::Unhide(m_hFile, m_hFolder, m_folderPath, m_name); }

bool TemporaryFile::Close() {
  if (m_hFile == kNoHandle) {
    SetLastErrorCode(fs::NotOpenErrorCode());
    return false;
  }
  const intptr_t file = m_hFile;
  m_hFile = kNoHandle;
  return fs::CloseWritten(file);
}

TemporaryFile::Moved TemporaryFile::MoveIntoPlace(bool replace, RemoveOnInterrupt* armFinal, intptr_t* keepHold) {
  if (m_name.empty()) {
    SetLastErrorCode(fs::NotOpenErrorCode());
    return Moved::kFailed;
  }
  bool moved = false;
  {
    // Renamed and re-armed under the lock: an interrupt finds the file armed
    // under one name or the other, never under neither.
    const InterruptsHeld held;
    moved = replace ? fs::RenameReplacing(m_hFolder, m_folderPath, m_name, m_finalName)
                    : fs::RenameNoReplace(m_hFolder, m_folderPath, m_name, m_finalName);
    if (moved) {
      if (armFinal != nullptr) armFinal->Arm(m_folderPath + m_finalName);
      m_armed.Disarm();
      m_name.clear();
      m_path.clear();
    }
  }
  if (moved) {
    if (keepHold != nullptr) {
      *keepHold = m_hHold;
    } else if (m_hHold != kNoHandle) {
      fs::Close(m_hHold);
    }
    m_hHold = kNoHandle;
  }
  if (moved) return Moved::kMoved;
  return !replace && fs::LastErrorIsNameTaken() ? Moved::kNameTaken : Moved::kFailed;
}

bool TemporaryFile::Remove() {
  const int saved = LastErrorCode();
  bool removed = true;
  m_leftBehind.clear();
  if (m_hFile != kNoHandle) {
    // Where the system can, removed through the handle: the file written,
    // whatever its name.
    if (!m_name.empty() && fs::RemoveWhileOpen(m_hFile)) m_name.clear();
    fs::Close(m_hFile);
    m_hFile = kNoHandle;
  }
  // By its name while it is still held, so that no other run claims it in
  // between (on Windows it goes once the hold is let go).
  if (!m_name.empty() && !fs::RemoveFile(m_hFolder, m_folderPath, m_name)) {
    removed = false;
    m_leftBehind = "the temporary " + m_path + " could not be removed: " + LastErrorText();
  }
  if (m_hHold != kNoHandle) fs::Close(m_hHold);
  m_hHold = kNoHandle;
  m_armed.Disarm();
  m_name.clear();
  m_path.clear();
  SetLastErrorCode(saved);
  return removed;
}

}  // namespace platform
