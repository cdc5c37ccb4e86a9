// Any bytes as a pulse record file, plainly or placed across the end of the
// first view (fuzz/fuzz_layout.h): counting and conversion must neither
// crash nor read out of bounds, and the ORG file must be whole lines of 36
// fields.
#include <string_view>

#include "fuzz/fuzz_layout.h"
#include "fuzz/fuzz_support.h"

namespace {

// Separators of an ORG line's 36 fields; the last field is always empty.
constexpr int kSeparators = 35;
constexpr std::string_view kLineEnd = "\r\n";

// Sentence tokens never hold a comma but may hold any other byte, CR and LF
// included, so a line is found by its commas: after the 35th comes its CR LF.
bool IsWholeOrgLines(std::string_view text) {
  while (!text.empty()) {
    size_t at = 0;
    for (int i = 0; i < kSeparators; ++i) {
      at = text.find(',', at);
      if (at == std::string_view::npos) return false;
      ++at;
    }
    if (text.substr(at, kLineEnd.size()) != kLineEnd) return false;
    text.remove_prefix(at + kLineEnd.size());
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::InputFolder folder;
  fuzz::ConvertAsFile(folder, "input.pl1", fuzz::LayOut(fuzz::InputKind::kPl1, data, size));
  const std::string org = folder / "input.org";
  if (::access(org.c_str(), F_OK) == 0 && !IsWholeOrgLines(fuzz::ReadWhole(org))) abort();
  return 0;
}
