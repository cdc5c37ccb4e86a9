// A pulse record file scanned by several threads at once: its records are
// cut into ranges of whole blocks that the threads scan in turn, each
// reading one block at a time into a view of its own, and the ranges'
// results are joined in file order on the calling thread (pl1/
// record_range.h), giving the lines a scan from the start gives. Memory:
// a view per thread, and the results of at most two ranges per thread.
#ifndef TESSIVAL_PL1_CONVERT_PL1_IN_RANGES_H_
#define TESSIVAL_PL1_CONVERT_PL1_IN_RANGES_H_

#include <cstdint>
#include <string>

#include "core/conversion_reporter.h"
#include "platform/read_only_file.h"
#include "platform/text_file.h"

// Blocks of 256 KiB in a range: enough work to make the hand-over of its
// result cheap, few enough that the threads share a small file too.
inline constexpr int32_t kPl1BlocksPerRange = 8;

struct Pl1RangesOutcome {
  enum Kind {
    kConverted,
    kUnreadable,   // a view could not be read: `errorCode` says why
    kOutOfMemory,  // samples or lines did not fit
    kNoThreads,    // no thread could be started: nothing was read or written
  };
  Kind kind = kConverted;
  int32_t record = 0;  // the first record not converted, for the failures
  int errorCode = 0;
  uint64_t lines = 0;
  uint64_t samples = 0;  // carried by the lines written
};

// Converts the first `count` records of `file` (blocks of `blockSize`
// bytes, `recordsPerBlock` records each) with up to `threads` threads,
// writing the lines to `output` (whose CFileException passes on). The
// reporter is told of the progress on this thread: of the first block
// before any thread reads, then of each range as it is joined.
Pl1RangesOutcome ConvertPl1InRanges(IConversionReporter& reporter, const std::string& path,
                                    const platform::ReadOnlyFile& file, int32_t count, int32_t recordsPerBlock,
                                    uint64_t blockSize, unsigned threads, platform::CStdioFile& output);

// For the tests of the threads' waits: with an observer set, a scanning
// thread calls it with the range it took as it begins to wait for that
// range's slot, holding the ranges' lock (so it must return at once). None
// is set in the product; the setting holds for the whole process.
using Pl1SlotWaitObserver = void (*)(int32_t range);
void SetPl1SlotWaitObserverForTests(Pl1SlotWaitObserver observer);

#endif  // TESSIVAL_PL1_CONVERT_PL1_IN_RANGES_H_
