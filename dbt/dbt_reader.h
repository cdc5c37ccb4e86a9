// The DBT windowed reader: delivers a .dbt input as chunks, one 512 KiB
// window of the file in view at a time.
//
// Window k covers file offsets k * 512 KiB up to the next window; bytes of
// the last window past the end of the file read as zero. Reading moves on to
// window k >= 1 only when it starts before the data end: 1 + the offset of
// the file's last non-zero byte (0 when every byte is zero), so windows that
// hold nothing but the closing zeros are never read. Window 0 is always read,
// and every window read is delivered whole.
//
// For one file: Open, MapView(0), Read (or ReadInPlace) until it returns
// false, Close. Close is also the last call after a failed Open or MapView,
// and is safe in any state. The input is opened for reading only, and others
// may read and write it meanwhile.
//
// The windows are handed out as platform/scanning_view.h hands out blocks
// (on POSIX, in place out of a larger mapped window): a file cut short
// while a window is read shows zeros there, so a reader asks StillWhole
// once the data have ended, before it trusts what it read.
#ifndef TESSIVAL_DBT_DBT_READER_H_
#define TESSIVAL_DBT_DBT_READER_H_

#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "platform/read_only_file.h"
#include "platform/scanning_view.h"

class CDbtReader {
 public:
  static constexpr uint32_t kWindowSize = 0x80000;
  // The block in which the data end is looked for, backwards from the end.
  static constexpr uint32_t kDataEndBlock = 0x10000;

  CDbtReader() = default;
  ~CDbtReader() { Close(); }
  CDbtReader(const CDbtReader&) = delete;
  CDbtReader& operator=(const CDbtReader&) = delete;

  // Opens the file and prepares its windows; no view exists afterwards.
  // False when the file cannot be opened or read, is empty, or cannot be
  // mapped; the file may still be held then, until Close.
  bool Open(const std::string& path);
  // Whether the windows may be read in place out of a mapping (the
  // default), or are copied: for a conversion that runs beside others in
  // the process. Before MapView.
  void ReadInPlaceFromMapping(bool inPlace) { m_view.CopyEveryView(!inPlace); }

  // Makes the window holding `offset` the view, positioned at `offset`.
  // False when `offset` lies at or past the last window, or the system
  // refuses the view (no view is held then).
  bool MapView(uint64_t offset);

  // Copies the next min(requested, rest of the window) bytes of the view
  // into `destination` and sets `delivered`; a chunk never spans two
  // windows. When the window is used up, the next window (if it starts
  // before the data end) becomes the view. True when this call copied at
  // least one byte: the end of the data, or a window that could not be
  // viewed, shows as the following call delivering nothing and returning
  // false; Failed() tells the two apart.
  bool Read(uint8_t* destination, uint32_t requested, uint32_t& delivered);

  // Read without the copy: `data` points at the delivered bytes in the view.
  // They stay valid until the next ReadInPlace, MapView or Close, since the
  // move to the next window is made by the next call. Gives the same chunks,
  // results and states as Read.
  bool ReadInPlace(uint32_t requested, const uint8_t*& data, uint32_t& delivered);

  // True when every window delivered held the file's bytes and the file is
  // still as long as Open found it. False: the file became shorter, and
  // Failed() and FailureCode() say so from then on.
  bool StillWhole();

  void Close();

  uint64_t Size() const { return m_file.Size(); }
  uint64_t DataEnd() const { return m_nDataEnd; }
  uint64_t MappedSize() const { return m_nMappedSize; }
  // The bytes a reading from MapView(0) delivers: every window it reads,
  // whole (window 0, and each further one that starts before the data end).
  uint64_t StreamEnd() const {
    const uint64_t windows = m_nDataEnd == 0 ? 1 : (m_nDataEnd + kWindowSize - 1) / kWindowSize;
    return windows * kWindowSize;
  }
  // The open file, for readers of their own (ReadAt is safe on any thread).
  const platform::ReadOnlyFile& File() const { return m_file; }
  uint64_t ViewBase() const { return m_nViewBase; }
  uint32_t ViewPos() const { return m_nViewPos; }
  bool HasView() const { return m_pView != nullptr; }
  // Reading stopped because a window before the data end could not be
  // viewed (the file became shorter, say), not because the data ended; the
  // system's reason is FailureCode(). Cleared by Open and Close.
  bool Failed() const { return m_bFailed; }
  int FailureCode() const { return m_nFailureCode; }
  // After a failed Open: the file was opened (and found empty, unreadable
  // or unmappable) rather than missing or refused.
  bool HoldsFile() const { return m_file.IsOpen(); }
  const platform::FileIdentity& Identity() const { return m_file.Identity(); }

 private:
  // Delivers up to `requested` bytes of the view in place.
  const uint8_t* Take(uint32_t requested, uint32_t& delivered);
  // The view is used up: view the next window, or hold no further one.
  void MoveOn();
  bool FindDataEnd();

  platform::ReadOnlyFile m_file;
  platform::ScanningView m_view;
  uint64_t m_nMappedSize = 0;
  uint64_t m_nDataEnd = 0;
  uint64_t m_nViewBase = 0;
  uint32_t m_nViewPos = 0;
  const uint8_t* m_pView = nullptr;
  bool m_bMoveOnPending = false;  // ReadInPlace used up the view
  bool m_bFailed = false;
  int m_nFailureCode = 0;
};

#endif  // TESSIVAL_DBT_DBT_READER_H_
