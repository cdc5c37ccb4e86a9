// Any bytes as a cabinet: extraction must fail cleanly or write only into
// its own folder, and never crash.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ConvertAsFile("input.cab", data, size);
  return 0;
}
