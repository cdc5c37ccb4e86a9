// Any bytes as a pulse record file, plainly or placed across the end of the
// first view (fuzz/fuzz_layout.h): counting and conversion must neither
// crash nor read out of bounds.
#include "fuzz/fuzz_layout.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::InputFolder folder;
  fuzz::ConvertAsFile(folder, "input.pl1", fuzz::LayOut(fuzz::InputKind::kPl1, data, size));
  return 0;
}
