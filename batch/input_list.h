// The input list: sorting and removal of entries that share a base name.
#ifndef TESSIVAL_BATCH_INPUT_LIST_H_
#define TESSIVAL_BATCH_INPUT_LIST_H_

#include <functional>
#include <string>
#include <vector>

// Entries are byte strings (paths, later a result mark and a path). A vector
// is enough: no entry is added or removed while a batch runs, so references
// to entries stay valid for a whole batch.
using InputList = std::vector<std::string>;

// Called for each entry dropped because the entry after it begins with the
// dropped entry's text less its last three characters.
using DroppedEntryFn = std::function<void(const std::string& dropped, const std::string& kept)>;

// The list's order: byte-wise, each byte unsigned; a proper prefix sorts
// first.
bool BytesLess(const std::string& a, const std::string& b);

// Stable byte-wise ascending sort (bytes unsigned), then one pass that drops
// every entry whose text less its last three characters begins the entry
// after it.
void SortAndRemoveDuplicates(InputList& list, const DroppedEntryFn& onDropped = {});

#endif  // TESSIVAL_BATCH_INPUT_LIST_H_
