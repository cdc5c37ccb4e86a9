// Temporaries that runs which did not finish left beside their outputs: a
// run killed outright or cut off by a power loss removes none of its own.
// A run about to make an output's temporary looks for those of the same
// output in the same folder first (the commit core, platform/
// temporary_file.h, asks): a file that bears a name a temporary of that
// output bears (platform/temporary_name.h) and that no run holds is a
// leftover, and is removed; one that a run holds is that run's, still being
// written, and is left alone. Every temporary is held from its making until
// it is renamed or removed (platform/output_file_primitives.h), so nothing
// a run is still writing is ever taken for a leftover. What was found goes
// back to the output's owner, whose layer tells the user.
#ifndef TESSIVAL_PLATFORM_LEFTOVER_TEMPORARIES_H_
#define TESSIVAL_PLATFORM_LEFTOVER_TEMPORARIES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A temporary of an output, found where the output was about to be made.
struct LeftoverTemporary {
  enum class Fate {
    kRemoved,       // no run held it: removed
    kInUse,         // a run holds it (still writing it): left alone
    kCannotTell,    // the system could not say whether a run holds it: left alone
    kCannotRemove,  // no run held it, but the system refused to remove it
  };
  // The folder's path as the output's names it, and the temporary's name.
  std::string path;
  Fate fate = Fate::kRemoved;
  // kCannotTell, kCannotRemove: the system's words.
  std::string reason;
};

// What became of `leftover`, worded to follow its path in a warning
// ("removed a temporary left by a run that did not finish").
std::string LeftoverTemporaryText(const LeftoverTemporary& leftover);

// A batch starts: each folder is listed afresh at its first output, so that
// a front end that lives on from batch to batch (the dialog) meets what
// runs left there since its last batch.
void ForgetListedFolders();

// For the commit core: looks at the temporaries of the output `leaf` in a
// folder (platform/output_file_primitives.h: its handle or -1, and its path)
// and removes those no run holds. A folder is listed once per batch, at its
// first output; the temporaries of later outputs there are taken from that
// listing. Keeps the thread's last error.
std::vector<LeftoverTemporary> SweepLeftoverTemporaries(intptr_t folder, const std::string& folderPath,
                                                        const std::string& leaf);

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_LEFTOVER_TEMPORARIES_H_
