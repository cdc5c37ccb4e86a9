/*
 * Walks a file through one view, m_pView, and a position in it, m_nViewPos. Open settles the data
 * end and the mapped size, MapView sets view and position, and Take hands out bytes and advances
 * the position for both reads. A used-up window leads to MoveOn: at once in Read, at the start of
 * the next call in ReadInPlace. With no further window the position stays at kWindowSize, so Take
 * then delivers 0 bytes and the reads return false.
 */
#include "dbt/dbt_reader.h"

#include <cstring>
#include <memory>

#include "platform/system_error.h"

bool CDbtReader::Open(const std::string& path) {
  Close();
  if (!m_file.Open(path, platform::Sharing::kShared)) return false;
  if (m_file.Size() == 0) return false;
  if (!FindDataEnd()) return false;
  // Rounds up to whole windows: 600000 bytes give 2 windows and a mapped size of 1048576.
  const uint64_t windows = (m_file.Size() + kWindowSize - 1) / kWindowSize;
  m_nMappedSize = windows * kWindowSize;
  return m_file.CreateMapping();
}

bool CDbtReader::FindDataEnd() {
  // Trailing zeros can run for gigabytes (a preallocated recording), so the
  // file is read backwards in blocks rather than a byte per call.
  const auto block = std::make_unique<uint8_t[]>(kDataEndBlock);
  uint64_t end = m_file.Size();
  while (end > 0) {
    const uint64_t start = end > kDataEndBlock ? end - kDataEndBlock : 0;
    const size_t length = static_cast<size_t>(end - start);
    if (!m_file.ReadAt(start, block.get(), length)) return false;
    for (size_t i = length; i > 0; --i) {
      if (block[i - 1] != 0) {
        m_nDataEnd = start + i;
        return true;
      }
    }
    end = start;
  }
  m_nDataEnd = 0;
  return true;
}

bool CDbtReader::MapView(uint64_t offset) {
  // A move left pending would carry the next ReadInPlace past the window placed here.
  m_bMoveOnPending = false;
  const uint64_t aligned = offset - offset % kWindowSize;
  // Tested before the release, so an offset out of range leaves the present view in place.
  if (aligned >= m_nMappedSize) return false;
  m_view.Release();
  m_pView = nullptr;
  if (!m_view.Map(m_file, aligned, kWindowSize)) return false;
  m_pView = m_view.Data();
  m_nViewBase = aligned;
  m_nViewPos = static_cast<uint32_t>(offset - aligned);
  return true;
}

const uint8_t* CDbtReader::Take(uint32_t requested, uint32_t& delivered) {
  // At position 524200 a request for 100 bytes is cut to the 88 left.
  const uint32_t n = requested < kWindowSize - m_nViewPos ? requested : kWindowSize - m_nViewPos;
  delivered = 0;
  if (m_pView == nullptr) return nullptr;
  const uint8_t* data = m_pView + m_nViewPos;
  m_nViewPos += n;
  delivered = n;
  return data;
}

void CDbtReader::MoveOn() {
  const uint64_t next = m_nViewBase + kWindowSize;
  // A window that cannot be viewed ends the reading like the data end, but
  // is no end of the data: the reason is kept, before anything else can
  // overwrite it.
  if (next < m_nDataEnd && !MapView(next)) {
    m_bFailed = true;
    m_nFailureCode = platform::LastErrorCode();
  }
}

bool CDbtReader::Read(uint8_t* destination, uint32_t requested, uint32_t& delivered) {
  const uint8_t* data = Take(requested, delivered);
  if (data == nullptr) return false;
  std::memcpy(destination, data, delivered);
  // Only after the copy, since MapView releases the view that data points into.
  if (m_nViewPos >= kWindowSize) MoveOn();
  return delivered > 0;
}

bool CDbtReader::ReadInPlace(uint32_t requested, const uint8_t*& data, uint32_t& delivered) {
  if (m_bMoveOnPending) {
    m_bMoveOnPending = false;
    MoveOn();
  }
  data = Take(requested, delivered);
  if (data == nullptr) return false;
  if (m_nViewPos >= kWindowSize) m_bMoveOnPending = true;
  return delivered > 0;
}

bool CDbtReader::StillWhole() {
  if (m_view.StillWhole(m_file)) return true;
  m_bFailed = true;
  m_nFailureCode = platform::LastErrorCode();
  return false;
}

void CDbtReader::Close() {
  m_view.Close();
  m_file.Close();
  m_nMappedSize = 0;
  m_nDataEnd = 0;
  m_nViewBase = 0;
  m_nViewPos = 0;
  m_pView = nullptr;
  m_bMoveOnPending = false;
  m_bFailed = false;
  m_nFailureCode = 0;
}
