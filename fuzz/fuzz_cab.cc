// Any bytes as a cabinet: extraction must fail cleanly or write only into
// the cabinet's own folder, and never crash.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::InputFolder folder;
  fuzz::ConvertAsFile(folder, "input.cab", std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
