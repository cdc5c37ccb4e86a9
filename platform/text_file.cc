// CStdioFile, over the system's steps (platform/output_file_primitives.h)
// and the temporary (platform/temporary_file.h): what is refused at the
// name, buffering, finishing, putting in place or removing the file, and
// the exception.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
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

// Written behind, a file's collected bytes are kept in this many buffers:
// one filled while the other is written.
constexpr size_t kBehindBuffers = 2;
// A text taken over is written from its own memory only from this size on;
// a smaller one is copied as any other.
constexpr size_t kTakeOverFrom = 64 * 1024;
// Bytes of texts taken over and not yet written, beyond which the caller
// waits: a producer well ahead of the disk holds that much memory at most.
constexpr size_t kTakenOverLimit = 4 << 20;

}  // namespace

// The thread that writes a file behind its caller, and what it is given to
// write: buffers and texts taken over, queued in file order, so that the
// caller goes on while the thread writes.
class CStdioFile::Behind {
 public:
  explicit Behind(CStdioFile& file) : m_file(file) {}
  ~Behind() {
    if (!m_thread.joinable()) return;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_queue.clear();
      m_bStopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }
  Behind(const Behind&) = delete;
  Behind& operator=(const Behind&) = delete;

  // False when no thread could be started.
  bool Start() {
    if (m_thread.joinable()) return true;
    try {
      m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // A buffer for the caller to fill: a free one, a new one while fewer than
  // kBehindBuffers are about (and memory allows), else the next one
  // written. Raises the failure of an earlier write.
  std::unique_ptr<char[]> FreeBuffer() {
    std::unique_lock<std::mutex> lock(m_mutex);
    RaiseFailure();
    // The caller holds one more than were made here.
    if (m_free.empty() && m_nBuffers + 1 < kBehindBuffers) {
      std::unique_ptr<char[]> made(new (std::nothrow) char[kBufferSize]);
      if (made) {
        ++m_nBuffers;
        return made;
      }
    }
    m_changed.wait(lock, [this] { return !m_free.empty() || m_failure; });
    RaiseFailure();
    std::unique_ptr<char[]> buffer = std::move(m_free.back());
    m_free.pop_back();
    return buffer;
  }

  // Queues the `used` bytes of `buffer`, one of FreeBuffer's (or the
  // caller's own).
  void PostBuffer(std::unique_ptr<char[]> buffer, size_t used) {
    Piece piece;
    piece.length = used;
    piece.buffer = std::move(buffer);
    Post(std::move(piece));
  }

  // Queues the bytes of `text` from `from` on, taking `text` over (it is
  // left empty).
  void PostText(std::string& text, size_t from) {
    Piece piece;
    piece.text.swap(text);
    piece.from = from;
    piece.length = piece.text.size() - from;
    Post(std::move(piece));
  }

  // Gives `text` the memory of a text written since it was taken over, if
  // there is one.
  void TakeWritten(std::string& text) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_written.empty()) return;
    text.swap(m_written.back());
    m_written.pop_back();
  }

  // Waits until everything queued is written; raises the failure of a write.
  void Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_queue.empty() && !m_bBusy; });
    m_written.clear();
    RaiseFailure();
  }

  // Drops what is queued, waits for the write under way, and forgets a
  // failure: for a file being given up.
  void Drop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (Piece& piece : m_queue) Recycle(piece);
    m_queue.clear();
    // The pieces being written are given back, and counted off, by the
    // thread.
    m_changed.wait(lock, [this] { return !m_bBusy; });
    m_written.clear();
    m_failure = nullptr;
  }

 private:
  struct Piece {
    std::unique_ptr<char[]> buffer;
    std::string text;
    size_t from = 0;  // in `text`: a short one moves its bytes with it
    size_t length = 0;
    const char* Bytes() const { return buffer ? buffer.get() : text.data() + from; }
  };

  void Post(Piece piece) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      const bool text = !piece.buffer;
      if (text) m_changed.wait(lock, [this] { return m_nTakenOver < kTakenOverLimit || m_failure; });
      if (m_failure) {
        // The buffer stays one of the file's.
        if (!text) m_free.push_back(std::move(piece.buffer));
        RaiseFailure();
      }
      if (text) m_nTakenOver += piece.length;
      m_queue.push_back(std::move(piece));
    }
    m_changed.notify_all();
  }

  // With the lock held.
  void RaiseFailure() {
    if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
  }

  // Gives a written piece's memory back, with the lock held.
  void Recycle(Piece& piece) {
    if (piece.buffer) {
      m_free.push_back(std::move(piece.buffer));
    } else {
      m_nTakenOver -= piece.length;
      // Only memory a text taken over could use is worth giving back.
      if (piece.text.capacity() >= kTakeOverFrom) {
        piece.text.clear();
        m_written.push_back(std::move(piece.text));
      }
    }
  }

  void Run() {
    std::vector<Piece> batch;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_changed.wait(lock, [this] { return !m_queue.empty() || m_bStopping; });
      if (m_queue.empty()) return;
      // Pieces queued one after the other go out in one write of up to a
      // buffer: many small writes cost the system more than the copy.
      size_t length = 0;
      do {
        length += m_queue.front().length;
        batch.push_back(std::move(m_queue.front()));
        m_queue.pop_front();
      } while (!m_queue.empty() && length + m_queue.front().length <= kBufferSize);
      m_bBusy = true;
      lock.unlock();
      std::exception_ptr failure;
      try {
        if (batch.size() == 1) {
          m_file.WriteOut(batch[0].Bytes(), batch[0].length);
        } else {
          if (!m_gathered) m_gathered = std::make_unique<char[]>(kBufferSize);
          size_t at = 0;
          for (const Piece& piece : batch) {
            std::memcpy(m_gathered.get() + at, piece.Bytes(), piece.length);
            at += piece.length;
          }
          m_file.WriteOut(m_gathered.get(), length);
        }
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      m_bBusy = false;
      if (failure) {
        // What follows a failed write is not written: the file is lost.
        if (!m_failure) m_failure = failure;
        for (Piece& dropped : m_queue) Recycle(dropped);
        m_queue.clear();
      }
      for (Piece& piece : batch) Recycle(piece);
      batch.clear();
      m_changed.notify_all();
    }
  }

  CStdioFile& m_file;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Piece> m_queue;
  std::vector<std::unique_ptr<char[]>> m_free;  // buffers written, to fill again
  std::vector<std::string> m_written;            // texts written, for their memory
  std::unique_ptr<char[]> m_gathered;            // the thread's, for pieces written at once
  size_t m_nBuffers = 0;                         // made here; the caller's first was not
  size_t m_nTakenOver = 0;                       // bytes of texts queued
  std::exception_ptr m_failure;
  bool m_bBusy = false;
  bool m_bStopping = false;
  std::thread m_thread;
};

CFileException::CFileException(std::string path, std::string operation, std::string reason)
    : m_path(std::move(path)), m_operation(std::move(operation)), m_reason(std::move(reason)) {
  m_what = m_path + ": " + m_operation + ": " + m_reason;
}

CStdioFile::CStdioFile() = default;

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

void CStdioFile::WriteTakingOver(std::string& text, size_t from) {
  const size_t length = text.size() - from;
  if (!m_bWritingBehind || length < kTakeOverFrom || !StartBehind()) {
    WriteString(std::string_view(text).substr(from));
    text.clear();
    return;
  }
  // The bytes collected before go first; a few lines are copied out rather
  // than take a whole buffer with them.
  if (m_nUsed >= kTakeOverFrom) {
    HandOver();
  } else if (m_nUsed > 0) {
    std::string before(m_buffer.get(), m_nUsed);
    m_nHandedOut += m_nUsed;
    m_nUsed = 0;
    m_behind->PostText(before, 0);
  }
  m_nHandedOut += length;
  m_behind->PostText(text, from);
  m_behind->TakeWritten(text);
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

bool CStdioFile::StartBehind() {
  if (!m_behind) m_behind = std::make_unique<Behind>(*this);
  return m_behind->Start();
}

void CStdioFile::HandOver() {
  if (m_nUsed == 0) return;
  const size_t used = m_nUsed;
  m_nUsed = 0;  // a failed write does not get retried
  m_nHandedOut += used;
  // Without a thread, the file is written in the call, as any other; without
  // memory for a second buffer, the next one waits for this one.
  if (m_bWritingBehind && StartBehind()) {
    std::unique_ptr<char[]> filled = m_behind->FreeBuffer();
    m_buffer.swap(filled);
    m_behind->PostBuffer(std::move(filled), used);
    return;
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
