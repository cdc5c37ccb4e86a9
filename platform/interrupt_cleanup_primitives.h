// The system's side of the interrupt clean-up (platform/interrupt_cleanup.h).
// The slots, their limit, the lock and what an interrupt does are written
// once, in interrupt_cleanup.cc; each half only starts the watch and ends
// the process. Private to the layer: interrupt_cleanup.cc and the two
// interrupt_cleanup halves include it, nothing else.
#ifndef TESSIVAL_PLATFORM_INTERRUPT_CLEANUP_PRIMITIVES_H_
#define TESSIVAL_PLATFORM_INTERRUPT_CLEANUP_PRIMITIVES_H_

namespace platform::interrupt_watch {

// Called on a thread of the watch's own, once, with the system's code of
// the interrupt (a signal number, or a console event); it does not return.
using OnInterrupt = void (*)(int code);

// Makes every interrupt reach `onInterrupt` (and no other thread of the
// program), leaving alone those the starter turned off. False when the
// system refused.
bool Start(OnInterrupt onInterrupt);

// The exit status that EndAsInterrupted(code) gives the process, as its
// starter sees it.
int InterruptedExitStatus(int code);

// Ends the process as the interrupt `code` ends it by default.
[[noreturn]] void EndAsInterrupted(int code);

// The test pause's two ends: writes one byte to `fd`, reads one from `fd`.
// False when the system refuses (or, reading, at the end of the pipe).
bool WriteByte(int fd);
bool ReadByte(int fd);

}  // namespace platform::interrupt_watch

#endif  // TESSIVAL_PLATFORM_INTERRUPT_CLEANUP_PRIMITIVES_H_
