// Any bytes as a pulse record file: counting and conversion must neither
// crash nor read out of bounds.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ConvertAsFile("input.pl1", data, size);
  return 0;
}
