// What the conversion of one input list entry came to, and the one table of
// the result marks that show it in the list.
#ifndef TESSIVAL_CORE_ENTRY_OUTCOME_H_
#define TESSIVAL_CORE_ENTRY_OUTCOME_H_

enum class EntryOutcome {
  // Not converted, and the entry keeps its text: the reason went to the
  // front end (an input that cannot be read, an output that cannot be made).
  kUnmarked,
  kConverted,
  // Not converted because its ORG files are newer than its input (an
  // update); the entry keeps its text.
  kUpToDate,
  // DBT failures that carry a mark of their own.
  kDbtCannotOpen,
  kDbtCannotView,
  kDbtNoReadBuffer,
  kDbtNoPayloadBuffer,
};

// The mark put in front of the entry's path, or null for kUnmarked.
const char* MarkOf(EntryOutcome outcome);

inline bool IsConverted(EntryOutcome outcome) { return outcome == EntryOutcome::kConverted; }

#endif  // TESSIVAL_CORE_ENTRY_OUTCOME_H_
