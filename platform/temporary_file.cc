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
  Remove();
  m_hFolder = folder;
  m_folderPath = folderPath;
  m_finalName = finalName;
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
        PauseAtTemporaryForTests();
        m_armed.Arm(path);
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

TemporaryFile::Moved TemporaryFile::MoveIntoPlace(bool replace, RemoveOnInterrupt* armFinal) {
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
  if (moved) return Moved::kMoved;
  return !replace && fs::LastErrorIsNameTaken() ? Moved::kNameTaken : Moved::kFailed;
}

void TemporaryFile::Remove() {
  const int saved = LastErrorCode();
  if (m_hFile != kNoHandle) {
    // Where the system can, removed through the handle: the file written,
    // whatever its name.
    if (!m_name.empty() && fs::RemoveWhileOpen(m_hFile)) m_name.clear();
    fs::Close(m_hFile);
    m_hFile = kNoHandle;
  }
  if (!m_name.empty()) fs::RemoveFile(m_hFolder, m_folderPath, m_name);
  m_armed.Disarm();
  m_name.clear();
  m_path.clear();
  SetLastErrorCode(saved);
}

}  // namespace platform
