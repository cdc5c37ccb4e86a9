#include "platform/scanning_view.h"

namespace platform {

// The system keeps a mapped file from shrinking: every view is FileView's.

ScanningView::~ScanningView() { Close(); }

bool ScanningView::WindowLost() const { return false; }

bool ScanningView::Map(const ReadOnlyFile& file, uint64_t offset, size_t length) {
  Release();
  if (!m_copy.Map(file, offset, length)) return false;
  m_pData = m_copy.Data();
  return true;
}

void ScanningView::Unmap() {}

void ScanningView::Release() {
  m_pData = nullptr;
  m_copy.Release();
}

void ScanningView::Close() { Release(); }

bool ScanningView::StillWhole(const ReadOnlyFile&) { return true; }

}  // namespace platform
