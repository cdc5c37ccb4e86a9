// Views for reading a file once from its start to its end, block by block.
//
// The contract is FileView's (platform/read_only_file.h): bytes as the file
// had them at Open, zeros past its end, a view of bytes that are gone fails
// with FileShrankErrorCode(); Data() stays valid until the next Map or
// Release. What differs is how the bytes get there. On POSIX a copy of every
// block (what FileView makes) cost as much as the whole rest of a
// conversion, so the blocks inside the file are handed out of a read-only
// mapping of a much larger window of it, and only a block reaching past the
// file's end is copied. A mapped page that the file loses meanwhile (another
// program truncates it; nothing on POSIX keeps it from doing so) would end
// the process with SIGBUS: such a page is instead replaced by zeros and the
// view marked, so that the next Map fails and StillWhole tells the reader
// that what it read cannot be trusted. On Windows, where the system keeps a
// mapped file from shrinking, it is FileView itself.
//
// Memory: one window (kWindowSize) and one block's copy at most.
#ifndef TESSIVAL_PLATFORM_SCANNING_VIEW_H_
#define TESSIVAL_PLATFORM_SCANNING_VIEW_H_

#include <cstddef>
#include <cstdint>

#include "platform/read_only_file.h"

namespace platform {

class ScanningView {
 public:
  // Large enough that mapping and unmapping a window, which a 256 KiB view
  // paid on every block, is a small part of reading it; small enough that
  // its pages, resident once read, stay a few MiB. Measured with
  // bench/pl1.sh.
  static constexpr uint64_t kWindowSize = uint64_t{4} << 20;

  ScanningView() = default;
  ~ScanningView();
  ScanningView(const ScanningView&) = delete;
  ScanningView& operator=(const ScanningView&) = delete;

  // Every view copied as FileView copies it, none handed out of a window:
  // for a scan that runs beside other threads of the process, where each
  // window mapped and unmapped takes the process's mapping lock and stops
  // the other threads to drop its pages from their address translation,
  // which cost a batch on every core more than the copies. Before Map.
  void CopyEveryView(bool copy) { m_bCopyOnly = copy; }

  // As FileView::Map; `length` is at most kWindowSize.
  bool Map(const ReadOnlyFile& file, uint64_t offset, size_t length);
  // Drops the view; the window stays for the next Map of the same file.
  void Release();
  // Drops the view and the window: needed before views of another file.
  void Close();
  const uint8_t* Data() const { return m_pData; }

  // True when every view handed out since the file was opened held the
  // file's bytes and the file is still as long as Open measured. False
  // (the reason left as FileShrankErrorCode()) when it has become shorter:
  // a view may then have shown zeros for bytes that were gone. A reader
  // asks once it has read what it needs, before trusting the result.
  bool StillWhole(const ReadOnlyFile& file);

 private:
  void Unmap();
  bool WindowLost() const;

  FileView m_copy;  // blocks that reach past the file's end
  const uint8_t* m_pData = nullptr;
  // The mapped window (POSIX): where it lies in the file and in memory, and
  // its slot in the register the SIGBUS handler consults.
  uint8_t* m_pWindow = nullptr;
  uint64_t m_nWindowOffset = 0;
  size_t m_nWindowLength = 0;
  int m_nSlot = -1;
  bool m_bLost = false;  // a page of a window was gone: noted at unmap
  bool m_bCopyOnly = false;
};

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_SCANNING_VIEW_H_
