// Read-only access to an input file and windows ("views") into it.
//
// Inputs are never created, truncated, grown or written: every open here is
// for reading only. A failed call returns false and leaves its reason in the
// thread's last error (platform/system_error.h).
#ifndef TESSIVAL_PLATFORM_READ_ONLY_FILE_H_
#define TESSIVAL_PLATFORM_READ_ONLY_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_identity.h"

namespace platform {

enum class Sharing {
  // Other openers are kept out while the file is held. On POSIX this is an
  // advisory lock: it stops cooperating programs (another tessival) but not a
  // program that ignores locks. On Windows nobody else may open it to read
  // or write, but it may be removed or renamed (an interrupt removes an
  // extracted file while it is read).
  kExclusive,
  // Other processes may read and write the file meanwhile.
  kShared,
};

class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile() { Close(); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Opens an existing file. Fails (false) for a missing file, a folder, or a
  // file that cannot be read.
  bool Open(const std::string& path, Sharing sharing);
  bool IsOpen() const;

  // The size as measured by Open.
  uint64_t Size() const { return m_nSize; }
  // Who the file is, to refuse an output that would overwrite it.
  const FileIdentity& Identity() const { return m_identity; }

  // Reads exactly `length` bytes at `offset` (which must lie inside the file
  // as Open found it). A file that has become shorter since fails with
  // FileShrankErrorCode() (platform/system_error.h).
  bool ReadAt(uint64_t offset, void* destination, size_t length) const;

  // The mapping through which views are made. Needed once before FileView::Map;
  // never needed for an empty file.
  bool CreateMapping();

  void Close();

  // Native handles, for FileView.
  intptr_t NativeFile() const { return m_hFile; }
  intptr_t NativeMapping() const { return m_hMapping; }

 private:
  intptr_t m_hFile = -1;
  intptr_t m_hMapping = -1;
  uint64_t m_nSize = 0;
  FileIdentity m_identity;
};

// One read-only view of `length` bytes of a file at `offset`. Bytes past the
// end of the file as Open measured it read as zero, so a view may reach past
// the file's end (and a view of an empty file is all zeros); what the file
// gained since Open is never seen. `offset` must be a multiple of
// kViewAlignment. At most one view per object; Data() stays valid until the
// next Map or Release.
//
// A view of a file that has become shorter than Open measured fails with
// FileShrankErrorCode() wherever it needs the bytes that are gone, instead of
// ever reading a page past the file's end (a mapped page there would end the
// process with SIGBUS). On POSIX, where no open keeps other programs from
// truncating the file, a view is therefore a copy read into memory the
// object keeps from one Map to the next (as fast as mapping each view,
// measured with the benchmarks; a scan from start to end goes faster through
// platform/scanning_view.h); on Windows it is a view of the file's mapping, which the
// system keeps the file from shrinking under.
class FileView {
 public:
  // Views start on multiples of this (the Windows allocation granularity is
  // 64 KiB; POSIX pages are smaller and divide it).
  static constexpr uint64_t kViewAlignment = 65536;

  FileView() = default;
  // Releases the view and frees the memory kept for views.
  ~FileView();
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  bool Map(const ReadOnlyFile& file, uint64_t offset, size_t length);
  void Release();
  const uint8_t* Data() const { return m_pData; }

 private:
  const uint8_t* m_pData = nullptr;
  // What the system handed out, and its length. Windows: the view, released
  // with it. POSIX: the memory views are read into, which Release keeps for
  // the next Map and the destructor frees.
  void* m_pBase = nullptr;
  size_t m_nLength = 0;
};

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_READ_ONLY_FILE_H_
