#include "batch/input_list.h"

#include <algorithm>
#include <cstring>

namespace {

// Byte-wise, each byte unsigned; a proper prefix sorts first.
bool BytesLess(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  const int c = std::memcmp(a.data(), b.data(), n);
  return c != 0 ? c < 0 : a.size() < b.size();
}

// The characters that tell the input kinds apart.
constexpr size_t kExtensionLength = 3;

}  // namespace

void SortAndRemoveDuplicates(InputList& list, const DroppedEntryFn& onDropped) {
  if (list.size() < 2) return;
  std::stable_sort(list.begin(), list.end(), BytesLess);

  // n comes from the current entry; the next one is cut to n (or taken whole
  // when shorter), so an entry survives only if its successor does not begin
  // with its own text less the extension.
  InputList kept;
  kept.reserve(list.size());
  for (size_t i = 0; i + 1 < list.size(); ++i) {
    const std::string& current = list[i];
    const std::string& next = list[i + 1];
    const size_t n = current.size() > kExtensionLength ? current.size() - kExtensionLength : 0;
    const bool same = next.size() >= n && std::memcmp(current.data(), next.data(), n) == 0;
    if (same) {
      if (onDropped) onDropped(current, next);
    } else {
      kept.push_back(std::move(list[i]));
    }
  }
  kept.push_back(std::move(list.back()));
  list = std::move(kept);
}
