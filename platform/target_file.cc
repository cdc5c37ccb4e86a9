// TargetFile over the system's steps (platform/output_file_primitives.h,
// platform/target_file_primitives.h) and the temporary (platform/
// temporary_file.h): the way to the target's folder, and the steps that
// put the written file in place, in the order each needs.
#include <new>
#include <utility>

#include "platform/target_file.h"
#include "platform/output_file_primitives.h"
#include "platform/system_error.h"
#include "platform/target_file_primitives.h"

namespace platform {

namespace fs = output_fs;
namespace tfs = target_fs;
using fs::kNoHandle;

namespace {

// What a file the system makes has, unless the caller says otherwise.
constexpr FileAttributes kMadeAttributes{.archive = true};

TargetFile::Look LookOf(const fs::Seen& seen) { return {seen.found, seen.identity, seen.readOnly, seen.systemBits}; }

fs::Seen SeenOf(const TargetFile::Look& look) {
  fs::Seen seen;
  seen.found = look.found;
  seen.identity = look.identity;
  seen.readOnly = look.readOnly;
  seen.systemBits = look.systemBits;
  return seen;
}

}  // namespace

bool TargetFile::Reader::Size(int64_t& size) const { return tfs::SizeOf(m_hFile, size); }

bool TargetFile::Reader::Next(std::string_view& piece) {
  if (!m_piece) {
    m_piece.reset(new (std::nothrow) char[kPieceSize]);
    if (!m_piece) {
      SetLastErrorCode(tfs::NoMemoryErrorCode());
      return false;
    }
  }
  size_t got = 0;
  while (got < kPieceSize) {
    size_t n = 0;
    if (!tfs::ReadSome(m_hFile, m_piece.get() + got, kPieceSize - got, n)) return false;
    if (n == 0) break;
    got += n;
  }
  piece = std::string_view(m_piece.get(), got);
  return true;
}

void TargetFile::Reader::Close() {
  if (m_hFile == kNoHandle) return;
  if (m_bWritten) {
    tfs::EndReadingWritten(m_hFile);
  } else {
    fs::CloseKeepingError(m_hFile);
  }
  m_hFile = kNoHandle;
}

TargetFile::~TargetFile() { static_cast<void>(Abandon()); }

TargetFile::ReachResult TargetFile::Reach(const std::string& folder, const std::string& relativePath) {
  static_cast<void>(Abandon());
  // Told with the system's own separator between the parts, as the user's
  // paths are.
  m_path = folder;
  for (char c : relativePath) m_path += c == '/' ? fs::FolderSeparators().front() : c;
  m_written = FileIdentity{};
  m_leftovers.clear();
  m_attributes = kMadeAttributes;
  if (!tfs::HoldsNames(relativePath)) return ReachResult::kFailed;

  intptr_t dir = kNoHandle;
  if (!tfs::OpenChosenFolder(folder, dir)) return ReachResult::kFailed;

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
    const tfs::FolderStep step = tfs::OpenFolderOnTheWay(dir, part, reached, next);
    if (step != tfs::FolderStep::kOpened) {
      fs::CloseKeepingError(dir);
      return step == tfs::FolderStep::kLink ? ReachResult::kIsLink : ReachResult::kFailed;
    }
    fs::Close(dir);
    dir = next;
  }
  if (leaf.empty() || leaf == ".") {
    fs::Close(dir);
    SetLastErrorCode(fs::FolderAtNameErrorCode());
    return ReachResult::kFailed;
  }
  m_hFolder = dir;
  m_folderPath = m_path.substr(0, m_path.size() - leaf.size());
  m_leafName = std::move(leaf);
  return ReachResult::kReached;
}

TargetFile::Look TargetFile::LookAtTarget() const {
  const fs::Seen seen = fs::LookAt(m_hFolder, m_folderPath, m_leafName);
  if (seen.found == Found::kFolder) SetLastErrorCode(fs::FolderAtNameErrorCode());
  return LookOf(seen);
}

bool TargetFile::CreateTemporary(const Look& atTarget) {
  // Read back for the comparison, and removed through its handle where the
  // system can, whatever its name by then.
  const bool created = m_temporary.Create(m_hFolder, m_folderPath, m_leafName, TemporaryFile::Use::kReadBack);
  m_leftovers = m_temporary.Leftovers();
  if (!created) return false;
  // Failing to take them over leaves the usual permissions.
  if (atTarget.found == Found::kRegular) {
    static_cast<void>(fs::TakeOverPermissions(m_temporary.Handle(), SeenOf(atTarget)));
  }
  m_written = fs::IdentityOf(m_temporary.Handle());
  return true;
}

bool TargetFile::Write(const void* bytes, size_t length) { return m_temporary.Write(bytes, length); }

bool TargetFile::SetLastWriteTimeLocal(const CalendarTime& local) {
  return tfs::SetLastWriteTimeLocal(m_temporary.Handle(), local);
}

bool TargetFile::ApplyAttributes(const FileAttributes& attributes) {
  m_attributes = attributes;
  return tfs::ApplyAttributes(m_temporary.Handle(), attributes);
}

bool TargetFile::EndWriting() {
  if (!m_temporary.IsOpen() || m_temporary.Name().empty()) {
    SetLastErrorCode(fs::NotOpenErrorCode());
    return false;
  }
  return tfs::OnceWritten() == tfs::AfterWriting::kKeepOpen || m_temporary.Close();
}

TargetFile::PlaceResult TargetFile::PlaceNew(RemoveOnInterrupt* armTarget) {
  const tfs::WrittenTimes times = tfs::TimesBeforeNaming(m_temporary.Handle());
  switch (m_temporary.MoveIntoPlace(false, armTarget)) {
    case TemporaryFile::Moved::kMoved:
      break;
    case TemporaryFile::Moved::kNameTaken:
      return PlaceResult::kNameTaken;
    case TemporaryFile::Moved::kFailed:
      return PlaceResult::kFailed;
  }
  tfs::Settle(m_temporary.Handle(), m_folderPath, m_leafName, times, m_attributes, false);
  return PlaceResult::kPlaced;
}

TargetFile::OpenResult TargetFile::OpenExisting(const Look& seen, Reader& reader, Look& opened) {
  reader.Close();
  const intptr_t existing = tfs::OpenExisting(m_hFolder, m_folderPath, m_leafName);
  if (existing == kNoHandle) {
    if (tfs::LastErrorIsNoSuchFile()) return OpenResult::kGone;
    return tfs::LastErrorIsLinkMet() ? OpenResult::kIsLink : OpenResult::kFailed;
  }
  // The kind as well as the identity: Windows opens a link itself.
  opened = LookOf(fs::LookAtOpen(existing));
  if (opened.found != Found::kRegular || !opened.identity.SameAs(seen.identity)) {
    fs::Close(existing);
    return OpenResult::kSwapped;
  }
  reader.m_hFile = existing;
  reader.m_bWritten = false;
  return OpenResult::kOpened;
}

bool TargetFile::ReadWritten(Reader& reader) {
  reader.Close();
  const intptr_t written = tfs::ReadWrittenFromStart(m_temporary.Handle(), m_hFolder, m_folderPath, m_temporary.Name());
  if (written == kNoHandle) return false;
  reader.m_hFile = written;
  reader.m_bWritten = true;
  return true;
}

bool TargetFile::Replace(const Look& existing) {
  {
    Reader written;
    if (!ReadWritten(written) || !tfs::SyncToDisk(written.m_hFile)) return false;
  }
  const fs::Seen seen = SeenOf(existing);
  if (!tfs::AllowReplacing(m_folderPath, m_leafName, seen)) return false;
  const tfs::WrittenTimes times = tfs::TimesBeforeNaming(m_temporary.Handle());
  if (m_temporary.MoveIntoPlace(true, nullptr) != TemporaryFile::Moved::kMoved) {
    tfs::UndoAllowReplacing(m_folderPath, m_leafName, seen);
    return false;
  }
  // A file that replaces another takes over its read-only state, as the
  // permission bits on POSIX (given at CreateTemporary there).
  tfs::Settle(m_temporary.Handle(), m_folderPath, m_leafName, times, m_attributes, existing.readOnly);
  return true;
}

bool TargetFile::Abandon() {
  const int saved = LastErrorCode();
  // The temporary goes first: it is named in the folder.
  const bool removed = m_temporary.Remove();
  if (m_hFolder != kNoHandle) fs::Close(m_hFolder);
  m_hFolder = kNoHandle;
  SetLastErrorCode(saved);
  return removed;
}

}  // namespace platform
