// CStdioFile, over the system's steps (platform/output_file_primitives.h)
// and the temporary (platform/temporary_file.h): what is refused at the
// name, buffering, finishing, putting in place or removing the file, and
// the exception.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/text_file.h"
#include "platform/file_system.h"
#include "platform/output_file_primitives.h"
#include "platform/run_outputs.h"
#include "platform/system_error.h"

namespace platform {

namespace fs = output_fs;
using fs::kNoHandle;

namespace {

// Why the name `leaf` in `folderPath`, looked at as `seen`, may not become
// the output, in the order CStdioFile::Open gives; kOpened when it may.
CStdioFile::OpenResult Refusal(const fs::Seen& seen, const std::string& folderPath, const std::string& leaf,
                               const FileIdentity& mustNotBe, CStdioFile::Links links) {
  using Result = CStdioFile::OpenResult;
  if (seen.found == Found::kNothing) return Result::kOpened;
  if (seen.found == Found::kError) return Result::kFailed;
  // A link is followed for this check alone: a name that leads to the
  // input stays refused whatever is done with links.
  const bool link = seen.found == Found::kLink;
  if ((link ? fs::IdentityThrough(kNoHandle, folderPath, leaf) : seen.identity).SameAs(mustNotBe)) {
    return Result::kIsInput;
  }
  if (link) return links == CStdioFile::Links::kRefuse ? Result::kIsLink : Result::kOpened;
  if (seen.found == Found::kFolder) {
    SetLastErrorCode(fs::FolderAtNameErrorCode());
    return Result::kFailed;
  }
  if (seen.found != Found::kRegular) return Result::kNotRegular;
  if (IsOutputOfThisRun(seen.identity)) return Result::kWrittenThisRun;
  // The superuser may write such a file anyway, and a replacing rename could
  // be made to take it: a file that nobody may write is kept as the
  // read-only file it is meant to be.
  if (seen.readOnly) return Result::kReadOnly;
  // Someone else's file that the caller may not write is not replaced
  // either, though the folder would allow it (nor, on Windows, one that
  // another program holds open without letting others write).
  if (!fs::MayWrite(kNoHandle, folderPath, leaf)) return Result::kFailed;
  return Result::kOpened;
}

}  // namespace

CFileException::CFileException(std::string path, std::string operation, std::string reason)
    : m_path(std::move(path)), m_operation(std::move(operation)), m_reason(std::move(reason)) {
  m_what = m_path + ": " + m_operation + ": " + m_reason;
}

CStdioFile::~CStdioFile() { Abandon(); }

CStdioFile::OpenResult CStdioFile::LookBeforeOpen(const std::string& path, const FileIdentity& mustNotBe,
                                                  Links links) {
  const size_t slash = path.find_last_of(fs::FolderSeparators());
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  const std::string folderPath = path.substr(0, nameAt);
  const std::string leaf = path.substr(nameAt);
  return Refusal(fs::LookAt(kNoHandle, folderPath, leaf), folderPath, leaf, mustNotBe, links);
}

CStdioFile::OpenResult CStdioFile::Open(const std::string& path, const FileIdentity& mustNotBe, Links links) {
  Abandon();
  m_leftovers.clear();
  const size_t slash = path.find_last_of(fs::FolderSeparators());
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  const std::string folderPath = path.substr(0, nameAt);
  const std::string leaf = path.substr(nameAt);
  const fs::Seen seen = fs::LookAt(kNoHandle, folderPath, leaf);
  const OpenResult refusal = Refusal(seen, folderPath, leaf, mustNotBe, links);
  if (refusal != OpenResult::kOpened) return refusal;

  const bool created = m_temporary.Create(kNoHandle, folderPath, leaf, TemporaryFile::Use::kWrite);
  m_leftovers = m_temporary.Leftovers();
  if (!created) return OpenResult::kFailed;
  // Who the file will be once it has its name, for the run's record.
  m_identity = fs::IdentityOf(m_temporary.Handle());
  if (seen.found == Found::kRegular) {
    // The owner and group are kept where the system lets the caller keep
    // them; the permission bits always.
    fs::TakeOverOwner(m_temporary.Handle(), seen);
    if (!fs::TakeOverPermissions(m_temporary.Handle(), seen)) {
      RemoveTemporary();
      return OpenResult::kFailed;
    }
  }
  m_path = path;
  if (!m_buffer) m_buffer = std::make_unique<char[]>(kBufferSize);
  m_nUsed = 0;
  m_nHandedOut = 0;
  return OpenResult::kOpened;
}

void CStdioFile::WriteOut(const char* bytes, size_t length) {
  if (!m_temporary.Write(bytes, length)) throw CFileException(m_path, "cannot write", LastErrorText());
}

std::string CStdioFile::WithLeftBehind(const std::string& reason) const {
  const std::string left = LeftBehindText();
  return left.empty() ? reason : reason + "; " + left;
}

void CStdioFile::WriteString(std::string_view text) {
  if (m_nUsed + text.size() > kBufferSize) {
    HandOver();
    // A text larger than the buffer goes out directly, without a copy, once
    // what went before it is written.
    if (text.size() >= kBufferSize) {
      WaitForBehind();
      m_nHandedOut += text.size();
      WriteOut(text.data(), text.size());
      return;
    }
  }
  std::memcpy(m_buffer.get() + m_nUsed, text.data(), text.size());
  m_nUsed += text.size();
}

char* CStdioFile::Reserve(size_t room) {
  if (m_nUsed + room > kBufferSize) HandOver();
  return m_buffer.get() + m_nUsed;
}

void CStdioFile::Flush() {
  // The caller waits for these bytes anyway: they are written here, and a
  // file that never filled its buffer never starts a thread.
  WaitForBehind();
  if (m_nUsed == 0) return;
  const size_t used = m_nUsed;
  m_nUsed = 0;  // a failed write does not get retried
  m_nHandedOut += used;
  WriteOut(m_buffer.get(), used);
}

void CStdioFile::HandOver() {
  if (m_nUsed == 0) return;
  const size_t used = m_nUsed;
  m_nUsed = 0;  // a failed write does not get retried
  m_nHandedOut += used;
  if (m_bWritingBehind) {
    // Without memory for the second buffer or a thread, the file is
    // written in the call, as any other.
    if (!m_spare) m_spare.reset(new (std::nothrow) char[kBufferSize]);
    if (m_spare && !m_behind) {
      m_behind = std::make_unique<JobThread>();
    }
    const char* const bytes = m_buffer.get();
    if (m_spare && m_behind->Post([this, bytes, used] { WriteOut(bytes, used); })) {
      std::swap(m_buffer, m_spare);
      return;
    }
  }
  WriteOut(m_buffer.get(), used);
}

void CStdioFile::WaitForBehind() {
  if (m_behind) m_behind->Wait();
}

void CStdioFile::DropBehind() {
  if (m_behind) m_behind->Drop();
}

void CStdioFile::Finish() {
  if (!IsOpen()) return;
  try {
    Flush();
  } catch (const CFileException& e) {
    RemoveTemporary();
    throw CFileException(e.Path(), e.Operation(), WithLeftBehind(e.Reason()));
  } catch (...) {
    RemoveTemporary();
    throw;
  }
  CloseFlushed();
}

// Complete, the file is hidden no more: one left hidden would be reported
// written where nobody sees it.
void CStdioFile::CloseFlushed() {
  if (!m_temporary.Unhide()) {
    const std::string reason = LastErrorText();
    RemoveTemporary();
    throw CFileException(m_path, "cannot clear the hidden attribute", WithLeftBehind(reason));
  }
  if (!m_temporary.Close()) {
    const std::string reason = LastErrorText();
    RemoveTemporary();
    throw CFileException(m_path, "cannot close", WithLeftBehind(reason));
  }
}

// A replacing rename: the new file takes the name, and a file or a link
// there goes (a read-only file was refused by Open).
void CStdioFile::MoveIntoPlace() {
  Finish();
  if (m_temporary.Path().empty()) return;
  if (m_temporary.MoveIntoPlace(true, nullptr) != TemporaryFile::Moved::kMoved) {
    const std::string reason = LastErrorText();
    RemoveTemporary();
    throw CFileException(m_path, "cannot rename into place", WithLeftBehind(reason));
  }
  NoteOutputOfThisRun(m_identity);
}

void CStdioFile::Close() {
  Finish();
  MoveIntoPlace();
}

void CStdioFile::Abandon() {
  m_nUsed = 0;
  RemoveTemporary();
}

void CStdioFile::RemoveTemporary() {
  const int saved = LastErrorCode();
  // The thread writing behind lets go of the file first.
  DropBehind();
  static_cast<void>(m_temporary.Remove());
  SetLastErrorCode(saved);
}

std::string OpenRefusalText(CStdioFile::OpenResult result) {
  using Result = CStdioFile::OpenResult;
  switch (result) {
    case Result::kIsInput:
      return "would be the input file itself; it was left untouched";
    case Result::kIsLink:
      return "is a symbolic link; it was left untouched (-f replaces the link itself, never what it leads to)";
    case Result::kReadOnly:
      return "is read-only; it was left untouched";
    case Result::kNotRegular:
      return "is not a regular file; it was left untouched";
    case Result::kWrittenThisRun:
      return "was written by this run already, for another input; it was left as it is";
    case Result::kOpened:
    case Result::kFailed:
      break;
  }
  return LastErrorText();
}

}  // namespace platform
