// Any bytes as a DBT stream: once through the scanner and decoder alone, as
// one accumulation buffer would hold them, and once through the whole
// driver, plainly or placed across the end of the first window
// (fuzz/fuzz_layout.h). The scanner's sample lists carry over between
// inputs, as between files.
#include <algorithm>
#include <vector>

#include "dbt/dbt_frame_decoder.h"
#include "dbt/dbt_frame_scanner.h"
#include "fuzz/fuzz_layout.h"
#include "fuzz/fuzz_support.h"

namespace {

// The driver scans at most this many bytes at once.
constexpr size_t kAccumulationSize = 16384;
constexpr uint32_t kPayloadBufferSize = 8192;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The fuzzed bytes follow the layout byte. An exact-size copy, so that a
  // read past the end is caught.
  const uint8_t* fuzzed = size != 0 ? data + 1 : data;
  const size_t length = size != 0 ? size - 1 : 0;
  const std::vector<uint8_t> bytes(fuzzed, fuzzed + std::min(length, kAccumulationSize));
  static std::vector<uint32_t> hSamples;
  static std::vector<uint32_t> lSamples;
  std::vector<uint8_t> payload(kPayloadBufferSize);
  int32_t p = 0;
  int32_t r = static_cast<int32_t>(bytes.size());
  while (r > 0) {
    DbtFrameCopy copy;
    copy.capacity = kPayloadBufferSize;
    copy.data = payload.data();
    const int32_t d = ScanDbtFrame(bytes.data() + p, r, &copy);
    if (d < 0 || d > r) abort();
    if (copy.length != 0) {
      std::string hLine;
      std::string lLine;
      DecodeDbtFrame(payload.data(), copy.length, hLine, lLine, hSamples, lSamples);
      if (hSamples.size() != lSamples.size()) abort();
    }
    if (d == 0 || d >= r) break;
    p += d;
    r -= d;
  }
  if (hSamples.size() > 1000000) {
    hSamples.clear();
    lSamples.clear();
  }
  const fuzz::InputFolder folder;
  fuzz::ConvertAsFile(folder, "input.dbt", fuzz::LayOut(fuzz::InputKind::kDbt, data, size));
  return 0;
}
