// Record-wise read access to a headerless file of fixed-size records through
// one sliding view of a block.
//
// The file is taken as whole blocks of 256 KiB (bytes past its end read as
// zero); the records end at the first all-zero record of the last block,
// found by a binary search whose probe order decides the count on a block
// whose zero and non-zero records are not cleanly separated.
//
// Every failed system call is reported through the system error box once.
// Memory: one view at most, whatever the size of the file (on POSIX the
// blocks are handed out of one mapped window of a few MiB:
// platform/scanning_view.h).
#ifndef TESSIVAL_PL1_LARGE_FILE_MAPPING_H_
#define TESSIVAL_PL1_LARGE_FILE_MAPPING_H_

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "core/conversion_reporter.h"
#include "pl1/system_error_box.h"
#include "platform/read_only_file.h"
#include "platform/scanning_view.h"
#include "platform/system_error.h"

template <class TRecord>
class CLargeFileMapping {
 public:
  static constexpr uint64_t kRecordSize = sizeof(TRecord);
  static constexpr uint64_t kViewSize = 262144;  // one block
  static constexpr int32_t kRecordsPerView = static_cast<int32_t>(kViewSize / kRecordSize);
  static_assert(kViewSize % kRecordSize == 0, "records tile a view");
  static_assert(kViewSize % platform::FileView::kViewAlignment == 0, "views start on aligned offsets");

  explicit CLargeFileMapping(IConversionReporter& reporter) : m_reporter(reporter) {}
  virtual ~CLargeFileMapping() { Close(); }
  CLargeFileMapping(const CLargeFileMapping&) = delete;
  CLargeFileMapping& operator=(const CLargeFileMapping&) = delete;

  // Opens the file for reading only, held against other openers, and counts
  // its records. False: the failure has been reported and nothing is held.
  // A file that became shorter while it was counted fails too: its count
  // would be a guess.
  bool Open(const std::string& path);
  // Whether this file's views may be read in place from mapped windows
  // (the default), or are copied: for a conversion that runs beside others
  // in the process. Before Open.
  void ReadInPlace(bool inPlace) { m_view.CopyEveryView(!inPlace); }

  int32_t GetCount() const { return m_nCount; }
  const platform::FileIdentity& Identity() const { return m_hFile.Identity(); }
  uint64_t FileSize() const { return m_hFile.Size(); }
  // The open file, for readers of their own (pread is safe from any thread).
  const platform::ReadOnlyFile& File() const { return m_hFile; }

  // Record `index` (0 <= index < GetCount()), or null when its view cannot
  // be made (reported). Valid until a GetRecord in another block, or Close.
  const TRecord* GetRecord(int32_t index);
  // The same, for the records from `index` to the end of its view (or of
  // the records): sets `run` to their count, which a scan from the start
  // walks without a call per record.
  const TRecord* GetRun(int32_t index, int32_t& run) {
    const TRecord* record = GetRecord(index);
    const int32_t viewEnd = (index / m_nPerView + 1) * m_nPerView;
    run = (viewEnd < m_nCount ? viewEnd : m_nCount) - index;
    return record;
  }

  // True when every record handed out was the file's and the file is
  // still whole: to be asked once the records are read, before their
  // result is trusted. False: the failure has been reported (a file that
  // became shorter may have shown zeros for records it lost).
  bool StillWhole();
  // The first record of the block viewed last (0 before any).
  int32_t CurrentBlockStart() const { return m_nCurrent < 0 ? 0 : m_nCurrent / m_nPerView * m_nPerView; }

  void Close();

  // Told of every record that counting reads, in order (for diagnosis and
  // tests of the probe order).
  void SetProbeObserver(std::function<void(int32_t)> observer) { m_onProbe = std::move(observer); }

 private:
  const TRecord* Probe(int32_t index) {
    if (m_onProbe) m_onProbe(index);
    return GetRecord(index);
  }

  const uint8_t* MapView(int32_t block);
  void CountRecords();
  static bool IsAllZero(const TRecord* record);

  IConversionReporter& m_reporter;
  std::string m_path;
  platform::ReadOnlyFile m_hFile;  // also holds the mapping
  platform::ScanningView m_view;
  const uint8_t* m_pView = nullptr;
  int32_t m_nCurrent = -1;
  int32_t m_nCount = 0;
  int32_t m_nPerView = kRecordsPerView;
  uint64_t m_nSize = 0;  // padded to whole blocks
  bool m_bShrank = false;  // a view failed because the file became shorter
  std::function<void(int32_t)> m_onProbe;
};

template <class TRecord>
bool CLargeFileMapping<TRecord>::Open(const std::string& path) {
  Close();
  m_path = path;
  if (!m_hFile.Open(path, platform::Sharing::kExclusive)) {
    ShowLastError(m_reporter, m_path);
    return false;
  }
  const uint64_t size = m_hFile.Size();
  m_nSize = size == 0 ? kViewSize : (size + kViewSize - 1) / kViewSize * kViewSize;
  // The count is a signed 32-bit number: a larger file would be counted
  // wrongly, so it is refused.
  if (m_nSize / kRecordSize > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    m_reporter.ReportProblem(
        m_path, ReasonCode::kTooManyRecords,
        "too many records to count: more than 2147483647 (" + std::to_string(kRecordSize) + " bytes each)");
    Close();
    return false;
  }
  // An empty file needs no mapping: its one block reads as zeros.
  if (size != 0 && !m_hFile.CreateMapping()) {
    ShowLastError(m_reporter, m_path);
    Close();
    return false;
  }
  m_nCount = static_cast<int32_t>(m_nSize / kRecordSize);
  CountRecords();
  if (m_bShrank) {
    Close();
    return false;
  }
  return true;
}

template <class TRecord>
void CLargeFileMapping<TRecord>::CountRecords() {
  int32_t lo = m_nCount - m_nPerView;
  int32_t hi = m_nCount - 1;
  int32_t result;
  for (;;) {
    const int32_t mid = lo + (hi - lo) / 2;
    const TRecord* record = Probe(mid);
    if (record == nullptr) {
      result = lo;
      break;
    }
    if (IsAllZero(record)) {
      if (hi - lo == 1) {
        result = lo;
        break;
      }
      hi = mid;
    } else {
      if (hi - lo == 1) {
        result = hi;
        break;
      }
      lo = mid;
    }
  }
  // The probes never test the last record itself.
  if (result == m_nCount - 1) {
    const TRecord* last = Probe(m_nCount - 1);
    if (last != nullptr && !IsAllZero(last)) result = m_nCount;
  }
  m_nCount = result;
}

template <class TRecord>
const TRecord* CLargeFileMapping<TRecord>::GetRecord(int32_t index) {
  const int32_t block = index / m_nPerView;
  const int32_t slot = index % m_nPerView;
  if (m_nCurrent < 0 || m_nCurrent / m_nPerView != block) {
    if (MapView(block) == nullptr) return nullptr;
  }
  m_nCurrent = index;
  return reinterpret_cast<const TRecord*>(m_pView + kRecordSize * static_cast<uint64_t>(slot));
}

template <class TRecord>
const uint8_t* CLargeFileMapping<TRecord>::MapView(int32_t block) {
  m_view.Release();
  m_pView = nullptr;
  if (block < 0) {
    m_nCurrent = -1;
    return nullptr;
  }
  const uint64_t offset = kViewSize * static_cast<uint64_t>(block);
  if (!m_view.Map(m_hFile, offset, kViewSize)) {
    if (platform::LastErrorCode() == platform::FileShrankErrorCode()) m_bShrank = true;
    ShowLastError(m_reporter, m_path);
    m_nCurrent = -1;
    return nullptr;
  }
  m_pView = m_view.Data();
  m_nCurrent = block * m_nPerView;
  m_reporter.Progress(m_path, offset, m_hFile.Size());
  return m_pView;
}

template <class TRecord>
bool CLargeFileMapping<TRecord>::StillWhole() {
  if (m_view.StillWhole(m_hFile)) return true;
  ShowLastError(m_reporter, m_path);
  return false;
}

template <class TRecord>
void CLargeFileMapping<TRecord>::Close() {
  m_view.Close();
  m_pView = nullptr;
  m_hFile.Close();
  m_nCurrent = -1;
  m_bShrank = false;
}

template <class TRecord>
bool CLargeFileMapping<TRecord>::IsAllZero(const TRecord* record) {
  static const TRecord kZero{};
  return std::memcmp(record, &kZero, sizeof(TRecord)) == 0;
}

#endif  // TESSIVAL_PL1_LARGE_FILE_MAPPING_H_
