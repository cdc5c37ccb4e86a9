// Which entries of a batch may run at the same time.
//
// Entries meet as their kinds' lane rules say (batch/input_kinds.h): the DBT
// files of a chain do not (their samples are handed from one to the next
// as each is done, so they run at once); a cabinet writes its files into a folder (and folders below it)
// where another entry may read its input, write its ORG file, or extract a
// cabinet of its own; and with -f an extraction replaces what it finds
// there. Entries whose inputs are one file (named through a link, say) meet
// too: each holds its input locked while it reads. Entries that meet share
// a lane and run one after another in list order, so that each meets the
// others exactly as with one thread. The
// cabinets' member names are not read beforehand: the folder stands for all
// of them, which costs concurrency only where cabinets and other entries
// share folders (with -d, every entry and every cabinet).
#ifndef TESSIVAL_BATCH_BATCH_LANES_H_
#define TESSIVAL_BATCH_BATCH_LANES_H_

#include <cstddef>
#include <string>
#include <vector>

#include "batch/input_list.h"
#include "core/conversion_options.h"

// For each entry, the index of the first entry of its lane: entries with
// the same value run one at a time, in list order.
std::vector<size_t> BatchLanes(const InputList& entries, const ConversionOptions& options);

// For each entry, the first entry of the chain it carries over in (entries
// of a kind whose lane rule is a chain, batch/input_kinds.h), as the
// options' carry-over lays chains out: every entry of the kind; those of
// the kind in one folder (as the system resolves it, as for lanes); none.
// An entry in no chain is its own first.
std::vector<size_t> CarryChains(const InputList& entries, const ConversionOptions& options);

#endif  // TESSIVAL_BATCH_BATCH_LANES_H_
