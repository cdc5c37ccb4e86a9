// The system-independent half of TargetFile: the order of the checks, what
// is refused, the temporary's name, the comparison and the commit. Each
// system gives the steps (platform/target_file_primitives.h);
// target_file_posix.cc and target_file_win32.cc also write the bytes and
// give the times and attributes.
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "platform/target_file.h"
#include "platform/system_error.h"
#include "platform/target_file_primitives.h"
#include "platform/temporary_name.h"

namespace platform {

namespace fs = target_fs;
using fs::kNoHandle;

namespace {

// Random names already taken are tried again a few times.
constexpr int kTempAttempts = 100;
// A name that a file takes between "it is free" and the rename sends the
// commit back to compare with that file; after this many rounds it gives up.
constexpr int kCommitAttempts = 3;
// The comparison reads both files in pieces of this size: little memory,
// and large enough that the system reads ahead.
constexpr size_t kCompareChunk = 1 << 16;

bool ReadFully(intptr_t file, char* buffer, size_t length, size_t& got) {
  got = 0;
  while (got < length) {
    size_t n = 0;
    if (!fs::ReadSome(file, buffer + got, length - got, n)) return false;
    if (n == 0) break;
    got += n;
  }
  return true;
}

enum class Comparison { kSame, kDifferent, kFailed };

// Compares the bytes of two open files from their starts.
Comparison SameBytes(intptr_t a, intptr_t b) {
  int64_t sizeA = 0;
  int64_t sizeB = 0;
  if (!fs::SizeOf(a, sizeA) || !fs::SizeOf(b, sizeB)) return Comparison::kFailed;
  if (sizeA != sizeB) return Comparison::kDifferent;
  const std::unique_ptr<char[]> buffer(new (std::nothrow) char[2 * kCompareChunk]);
  if (!buffer) {
    SetLastErrorCode(fs::NoMemoryErrorCode());
    return Comparison::kFailed;
  }
  char* const bytesA = buffer.get();
  char* const bytesB = buffer.get() + kCompareChunk;
  for (;;) {
    size_t gotA = 0;
    size_t gotB = 0;
    if (!ReadFully(a, bytesA, kCompareChunk, gotA) || !ReadFully(b, bytesB, kCompareChunk, gotB)) {
      return Comparison::kFailed;
    }
    if (gotA != gotB || std::memcmp(bytesA, bytesB, gotA) != 0) return Comparison::kDifferent;
    if (gotA < kCompareChunk) return Comparison::kSame;
  }
}

}  // namespace

TargetFile::~TargetFile() { Abandon(); }

TargetFile::OpenResult TargetFile::Open(const std::string& folder, const std::string& relativePath,
                                        const FileIdentity& mustNotBe) {
  Abandon();
  m_bExistingReadOnly = false;
  m_mustNotBe = mustNotBe;
  m_existing = m_written = m_placed = FileIdentity{};
  m_path = folder + relativePath;
  // What a file the system makes has, unless the caller says otherwise.
  m_nAttributes = kAttributeArchive;
  if (!fs::HoldsNames(relativePath)) return OpenResult::kFailed;

  intptr_t dir = kNoHandle;
  if (!fs::OpenChosenFolder(folder, dir)) return OpenResult::kFailed;

  // Walk the folders of the relative path one by one, each seen without
  // following a link: a link among them could lead anywhere. Each is held
  // before the one above it is let go, so the way cannot change behind.
  // `reached` names the folder held, for the system that names files by
  // path.
  std::string reached = folder;
  size_t start = 0;
  std::string leaf;
  for (;;) {
    const size_t slash = relativePath.find('/', start);
    std::string part = relativePath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (slash == std::string::npos) {
      leaf = std::move(part);
      break;
    }
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    reached += part + "/";
    intptr_t next = kNoHandle;
    const fs::FolderStep step = fs::OpenFolderOnTheWay(dir, part, reached, next);
    if (step != fs::FolderStep::kOpened) {
      fs::CloseKeepingError(dir);
      return step == fs::FolderStep::kLink ? OpenResult::kIsLink : OpenResult::kFailed;
    }
    fs::Close(dir);
    dir = next;
  }
  if (leaf.empty() || leaf == ".") {
    fs::Close(dir);
    SetLastErrorCode(fs::FolderAtNameErrorCode());
    return OpenResult::kNotRegular;
  }

  // Refusals that no bytes of the stored file can change come before it is
  // written; a file at the name is compared once the new one is complete.
  const fs::Seen seen = fs::LookAt(dir, reached, leaf);
  OpenResult refusal = OpenResult::kOpened;
  switch (seen.found) {
    case Found::kNothing:
      break;
    case Found::kLink:
      refusal = OpenResult::kIsLink;
      break;
    case Found::kFolder:
      SetLastErrorCode(fs::FolderAtNameErrorCode());
      refusal = OpenResult::kFailed;
      break;
    case Found::kOther:
      refusal = OpenResult::kNotRegular;
      break;
    case Found::kError:
      refusal = OpenResult::kFailed;
      break;
    case Found::kRegular:
      m_existing = seen.identity;
      if (seen.identity.SameAs(mustNotBe)) refusal = OpenResult::kIsProtected;
      break;
  }
  if (refusal != OpenResult::kOpened) {
    fs::CloseKeepingError(dir);
    return refusal;
  }

  const std::string armPrefix = m_path.substr(0, m_path.size() - leaf.size());
  intptr_t file = kNoHandle;
  std::string tempName;
  for (int attempt = 0; attempt < kTempAttempts && file < 0; ++attempt) {
    tempName = TemporaryNameFor(leaf);
    bool taken = false;
    {
      // Made and armed under the lock: no interrupt finds it unarmed.
      const InterruptsHeld held;
      file = fs::CreateNew(dir, reached, tempName);
      if (file >= 0) {
        PauseAtTemporaryForTests();
        m_armedTemp.Arm(armPrefix + tempName);
      } else {
        taken = fs::LastErrorIsNameTaken();
      }
    }
    if (file < 0 && !taken) break;
  }
  if (file < 0) {
    fs::CloseKeepingError(dir);
    return OpenResult::kFailed;
  }
  if (seen.found == Found::kRegular) fs::TakeOverPermissions(file, seen);
  // The file keeps who it is when it takes the target's name.
  m_written = fs::IdentityOf(file);
  m_hFile = file;
  m_hFolder = dir;
  m_leafName = std::move(leaf);
  m_tempName = std::move(tempName);
  return OpenResult::kOpened;
}

TargetFile::CommitResult TargetFile::Commit(bool replaceDiffering, RemoveOnInterrupt* armTarget) {
  if (m_hFile < 0 || m_tempName.empty()) {
    SetLastErrorCode(fs::NotOpenErrorCode());
    return CommitResult::kFailed;
  }
  fs::WrittenTimes times;
  if (!fs::EndWriting(m_hFile, times)) {
    Abandon();
    return CommitResult::kFailed;
  }
  // The folder held, named from here on as the caller named it (as the
  // armed paths are).
  const intptr_t dir = m_hFolder;
  const std::string folderPath = m_path.substr(0, m_path.size() - m_leafName.size());

  CommitResult result = CommitResult::kFailed;
  for (int attempt = 0; attempt < kCommitAttempts; ++attempt) {
    const fs::Seen seen = fs::LookAt(dir, folderPath, m_leafName);
    if (seen.found == Found::kNothing) {
      bool moved = false;
      {
        const InterruptsHeld held;
        moved = fs::RenameNoReplace(dir, folderPath, m_tempName, m_leafName);
        if (moved) {
          if (armTarget != nullptr) armTarget->Arm(m_path);
          m_armedTemp.Disarm();
          m_tempName.clear();
        }
      }
      if (moved) {
        fs::Settle(m_hFile, folderPath, m_leafName, times, m_nAttributes, false);
        m_placed = m_written;
        result = CommitResult::kCreated;
        break;
      }
      if (fs::LastErrorIsNameTaken()) continue;  // taken meanwhile: look at what took it
      break;
    }
    if (seen.found == Found::kLink) {
      result = CommitResult::kIsLink;
      break;
    }
    if (seen.found == Found::kFolder) SetLastErrorCode(fs::FolderAtNameErrorCode());
    if (seen.found == Found::kFolder || seen.found == Found::kError) break;
    if (seen.found == Found::kOther) {
      result = CommitResult::kNotRegular;
      break;
    }
    if (seen.identity.SameAs(m_mustNotBe)) {
      result = CommitResult::kIsProtected;
      break;
    }

    const intptr_t existing = fs::OpenExisting(dir, folderPath, m_leafName);
    if (existing < 0) {
      if (fs::LastErrorIsNoSuchFile()) continue;  // gone meanwhile: the name is free again
      result = fs::LastErrorIsLinkMet() ? CommitResult::kIsLink : CommitResult::kCannotCompare;
      break;
    }
    fs::Seen opened;
    if (!fs::IsTheFileSeen(existing, seen, opened)) {
      // Swapped for another file between the look and the open: look again.
      fs::Close(existing);
      continue;
    }
    const intptr_t written = fs::ReadWrittenFromStart(m_hFile, dir, m_tempName);
    if (written < 0) {
      fs::CloseKeepingError(existing);
      break;
    }
    const Comparison same = SameBytes(existing, written);
    fs::CloseKeepingError(existing);
    if (same == Comparison::kFailed) {
      fs::EndReadingWritten(written);
      result = CommitResult::kCannotCompare;
      break;
    }
    if (same == Comparison::kSame || !replaceDiffering) {
      fs::EndReadingWritten(written);
      m_bExistingReadOnly = opened.readOnly;
      if (same == Comparison::kSame) m_placed = opened.identity;
      result = same == Comparison::kSame ? CommitResult::kIdentical : CommitResult::kDiffers;
      break;
    }
    // The file replaced is one the user had: its successor must be on disk
    // before its name changes hands, so a power loss cannot leave it empty.
    const bool synced = fs::SyncToDisk(written);
    fs::EndReadingWritten(written);
    if (!synced) break;
    if (!fs::AllowReplacing(folderPath, m_leafName, opened)) break;
    bool moved = false;
    {
      const InterruptsHeld held;
      moved = fs::RenameReplacing(dir, folderPath, m_tempName, m_leafName);
      if (moved) {
        m_armedTemp.Disarm();
        m_tempName.clear();
      }
    }
    if (moved) {
      // A file that replaces another takes over its read-only state, as the
      // permission bits on POSIX (given at Open there).
      fs::Settle(m_hFile, folderPath, m_leafName, times, m_nAttributes, opened.readOnly);
      m_placed = m_written;
      result = CommitResult::kReplaced;
    } else {
      fs::UndoAllowReplacing(folderPath, m_leafName, opened);
    }
    break;
  }
  Abandon();
  return result;
}

void TargetFile::Abandon() {
  const int saved = LastErrorCode();
  if (m_hFile >= 0) {
    // Where the system can, removed through the handle: the file written,
    // whatever its name.
    if (!m_tempName.empty() && fs::RemoveWhileOpen(m_hFile)) m_tempName.clear();
    fs::Close(m_hFile);
  }
  m_hFile = kNoHandle;
  if (!m_tempName.empty() && m_hFolder >= 0) {
    fs::RemoveFile(m_hFolder, m_path.substr(0, m_path.size() - m_leafName.size()), m_tempName);
  }
  m_armedTemp.Disarm();
  m_tempName.clear();
  if (m_hFolder >= 0) fs::Close(m_hFolder);
  m_hFolder = kNoHandle;
  SetLastErrorCode(saved);
}

}  // namespace platform
