#include "platform/scanning_view.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/system_error.h"

namespace platform {

namespace {

// Windows mapped at once in the process: one per thread scanning a file,
// and a batch runs at most one such thread per core. A view that finds no
// free slot is copied as FileView copies it.
constexpr int kWindowSlots = 256;

// A signal handler has no context to be handed, so the windows it guards
// are registered process-wide: a slot is claimed with `used`, and `begin`
// (0 while there is no window) and `end` say where the window lies.
struct WindowSlot {
  std::atomic<bool> used{false};
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> lost{false};
};

WindowSlot g_slots[kWindowSlots];
struct sigaction g_previousBusAction;
uintptr_t g_pageSize = 0;
std::once_flag g_handlerOnce;
bool g_handlerReady = false;

// A page of a registered window that the file no longer has: zeros are put
// in its place and the window marked, and the access that faulted reads
// them. Any other SIGBUS goes where it would have gone without this handler.
void OnBusError(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (WindowSlot& slot : g_slots) {
    const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= slot.end.load(std::memory_order_acquire)) continue;
    void* page = reinterpret_cast<void*>(address & ~(g_pageSize - 1));
    if (::mmap(page, g_pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      slot.lost.store(true, std::memory_order_release);
      errno = savedErrno;
      return;
    }
    break;
  }
  errno = savedErrno;
  if ((g_previousBusAction.sa_flags & SA_SIGINFO) != 0) {
    if (g_previousBusAction.sa_sigaction != nullptr) g_previousBusAction.sa_sigaction(signal, info, context);
    return;
  }
  if (g_previousBusAction.sa_handler != SIG_DFL && g_previousBusAction.sa_handler != SIG_IGN) {
    g_previousBusAction.sa_handler(signal);
    return;
  }
  // The access, made again on return, now ends the process as it would have.
  ::signal(SIGBUS, SIG_DFL);
}

bool HandlerReady() {
  std::call_once(g_handlerOnce, [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return;
    g_pageSize = static_cast<uintptr_t>(page);
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    g_handlerReady = ::sigaction(SIGBUS, &action, &g_previousBusAction) == 0;
  });
  return g_handlerReady;
}

int ClaimSlot() {
  for (int i = 0; i < kWindowSlots; ++i) {
    bool expected = false;
    if (g_slots[i].used.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return i;
  }
  return -1;
}

// Whether the file still holds `end` bytes.
bool StillHolds(const ReadOnlyFile& file, uint64_t end) {
  struct stat st;
  if (::fstat(static_cast<int>(file.NativeFile()), &st) != 0) return false;
  if (static_cast<uint64_t>(st.st_size) < end) {
    SetLastErrorCode(FileShrankErrorCode());
    return false;
  }
  return true;
}

}  // namespace

ScanningView::~ScanningView() { Close(); }

bool ScanningView::WindowLost() const {
  return m_bLost || (m_nSlot >= 0 && g_slots[m_nSlot].lost.load(std::memory_order_acquire));
}

bool ScanningView::Map(const ReadOnlyFile& file, uint64_t offset, size_t length) {
  Release();
  if (offset % FileView::kViewAlignment != 0 || length == 0 || length > kWindowSize) {
    errno = EINVAL;
    return false;
  }
  if (WindowLost()) {
    SetLastErrorCode(FileShrankErrorCode());
    return false;
  }
  const uint64_t size = file.Size();
  const uint64_t end = offset + length;
  // The bytes of a view that reaches past the end are copied, with zeros
  // after them: a mapping has no pages there.
  if (end > size || m_bCopyOnly) {
    if (!m_copy.Map(file, offset, length)) return false;
    m_pData = m_copy.Data();
    return true;
  }
  // A file cut short before its bytes are read fails here, as a copy would.
  if (!StillHolds(file, end)) return false;
  if (m_pWindow == nullptr || offset < m_nWindowOffset || end > m_nWindowOffset + m_nWindowLength) {
    Unmap();
    uint64_t start = offset / kWindowSize * kWindowSize;
    if (end > start + kWindowSize) start = offset;
    const size_t windowLength = static_cast<size_t>(size - start < kWindowSize ? size - start : kWindowSize);
    const int slot = HandlerReady() ? ClaimSlot() : -1;
    void* window = MAP_FAILED;
    if (slot >= 0) {
      window = ::mmap(nullptr, windowLength, PROT_READ, MAP_PRIVATE, static_cast<int>(file.NativeMapping()),
                      static_cast<off_t>(start));
      if (window == MAP_FAILED) {
        const int error = errno;
        g_slots[slot].used.store(false, std::memory_order_release);
        if (error != ENOMEM) return false;
      }
    }
    if (window == MAP_FAILED) {
      // No guard for a mapping, or no address space for a window (a process
      // held to little memory): the block is copied.
      if (!m_copy.Map(file, offset, length)) return false;
      m_pData = m_copy.Data();
      return true;
    }
    m_pWindow = static_cast<uint8_t*>(window);
    m_nWindowOffset = start;
    m_nWindowLength = windowLength;
    m_nSlot = slot;
    g_slots[slot].end.store(reinterpret_cast<uintptr_t>(window) + windowLength, std::memory_order_release);
    g_slots[slot].begin.store(reinterpret_cast<uintptr_t>(window), std::memory_order_release);
  }
  m_pData = m_pWindow + (offset - m_nWindowOffset);
  return true;
}

void ScanningView::Unmap() {
  if (m_pWindow == nullptr) return;
  WindowSlot& slot = g_slots[m_nSlot];
  // Out of the register before the pages go: a fault there is no longer ours.
  slot.begin.store(0, std::memory_order_release);
  if (slot.lost.exchange(false, std::memory_order_acq_rel)) m_bLost = true;
  ::munmap(m_pWindow, m_nWindowLength);
  slot.used.store(false, std::memory_order_release);
  m_pWindow = nullptr;
  m_nWindowOffset = 0;
  m_nWindowLength = 0;
  m_nSlot = -1;
}

void ScanningView::Release() {
  m_pData = nullptr;
  m_copy.Release();
}

void ScanningView::Close() {
  Release();
  Unmap();
  m_bLost = false;
}

bool ScanningView::StillWhole(const ReadOnlyFile& file) {
  if (WindowLost()) {
    SetLastErrorCode(FileShrankErrorCode());
    return false;
  }
  return file.Size() == 0 || StillHolds(file, file.Size());
}

}  // namespace platform
