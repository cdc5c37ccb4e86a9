// A DBT file scanned by several threads at once, giving exactly the frames
// of one scan from the start.
//
// The one scan is a stream of 8192-byte chunks, each scanned with the bytes
// the chunk before left unconsumed in front of it; what it carries from one
// chunk to the next is nothing but where those bytes start. So a scan that
// reaches a chunk's start from the same position as another does from then
// on finds the same frames. The stream is cut into ranges of whole chunks,
// which the threads scan each from its start, carrying nothing in. The
// join, on the calling thread, takes the ranges in order: a range whose
// start the scan before it reached carrying nothing is taken whole; else
// its first chunks are scanned again, on the calling thread, from where
// the scan before really stood, until that scan stands where the range's
// own did after some chunk, and the range is taken from there. The frames
// still carried at the end of the stream are scanned as the one scan scans
// them. The threads decode and format their lines; the join writes them
// and makes the first line of each range, whose samples began before it.
//
// Memory: per thread, a block of the stream and the results of at most two
// ranges; never the whole file.
#ifndef TESSIVAL_DBT_CONVERT_DBT_IN_RANGES_H_
#define TESSIVAL_DBT_CONVERT_DBT_IN_RANGES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The chunk of the one scan: ranges are whole chunks.
inline constexpr uint64_t kDbtScanChunk = 8192;
// A range: one reader window (512 KiB), enough that its hand-over and the
// first chunks scanned again cost little beside it; larger ones were
// slower, as every slot's results took memory new to the process (as
// costly as the scan itself) and the threads shared a smaller file less.
inline constexpr uint64_t kDbtRangeSize = 512 * 1024;

// Reads `length` bytes of the stream at `offset` (bytes past the file read
// as zero), on any of the threads at once. False: the system's reason is
// the thread's last error (platform/system_error.h).
using DbtStreamRead = std::function<bool(uint64_t offset, uint8_t* destination, size_t length)>;

// Where the lines go, in file order, on the calling thread.
class IDbtRangeOutput {
 public:
  virtual ~IDbtRangeOutput() = default;
  // Whole lines of channel 0 (H) or 1 (L).
  virtual void Text(int channel, std::string_view lines) = 0;
  // Whole lines: the bytes of `text` from `from` on. The output may take
  // `text` over and leave it with other memory; its bytes are not looked at
  // after.
  virtual void TextTakenOver(int channel, std::string& text, size_t from) {
    Text(channel, std::string_view(text).substr(from));
  }
  // One line: `head`, the sample list text of `samples`, `tail`.
  virtual void Line(int channel, std::string_view head, const uint32_t* samples, size_t count,
                    std::string_view tail) = 0;
};

struct DbtRangesOutcome {
  enum Kind {
    kConverted,
    kUnreadable,   // the stream could not be read: `errorCode` says why
    kOutOfMemory,  // samples or lines did not fit
    kNoThreads,    // no thread could be started: nothing was read or written
  };
  Kind kind = kConverted;
  int errorCode = 0;
  uint64_t lines = 0;    // per channel
  uint64_t samples = 0;  // carried by one channel's lines (both carry as many)
};

// Converts the `streamEnd` bytes of the stream (a whole number of chunks)
// in ranges of `rangeSize` bytes (a whole number of chunks) with up to
// `threads` threads. `hSamples` and `lSamples` come in with the samples
// carried from before and leave with those after the last header frame
// (on a failure, anything: the caller keeps its own copy). `progress` is
// called on this thread with the bytes joined so far. `output`'s
// exceptions pass on, once the threads are stopped.
DbtRangesOutcome ConvertDbtInRanges(const DbtStreamRead& read, uint64_t streamEnd, uint64_t rangeSize,
                                    unsigned threads, std::vector<uint32_t>& hSamples,
                                    std::vector<uint32_t>& lSamples, IDbtRangeOutput& output,
                                    const std::function<void(uint64_t joined)>& progress);

#endif  // TESSIVAL_DBT_CONVERT_DBT_IN_RANGES_H_
