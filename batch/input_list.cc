#include "batch/input_list.h"

#include <algorithm>
#include <cstring>

#include "core/entry_text.h"

bool BytesLess(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  const int c = std::memcmp(a.data(), b.data(), n);
  return c != 0 ? c < 0 : a.size() < b.size();
}

void SortAndRemoveDuplicates(InputList& list, const DroppedEntryFn& onDropped) {
  if (list.size() < 2) return;
  std::stable_sort(list.begin(), list.end(), BytesLess);

  // The current entry less its kind characters is compared with the start
  // of the next one, so an entry survives only if its successor does not
  // begin with it.
  InputList kept;
  kept.reserve(list.size());
  for (size_t i = 0; i + 1 < list.size(); ++i) {
    const std::string& current = list[i];
    const std::string& next = list[i + 1];
    const std::string_view base = WithoutLast(current, kKindLength);
    const bool same = next.size() >= base.size() && std::memcmp(base.data(), next.data(), base.size()) == 0;
    if (same) {
      if (onDropped) onDropped(current, next);
    } else {
      kept.push_back(std::move(list[i]));
    }
  }
  kept.push_back(std::move(list.back()));
  list = std::move(kept);
}
