// What the user chose for a whole batch, the same for every entry.
#ifndef TESSIVAL_CORE_CONVERSION_OPTIONS_H_
#define TESSIVAL_CORE_CONVERSION_OPTIONS_H_

#include <string>
#include <string_view>
#include <vector>

#include "core/path_parts.h"
#include "core/spare_threads.h"

// The name encoding that keeps every stored name's bytes as they are.
inline constexpr const char kNameEncodingBytes[] = "bytes";

// Where what a kind carries from one file to the next (the DBT files'
// samples after their last header frame) may reach.
enum class CarryOver {
  kBatch,   // every file of the kind in the batch, in list order (and the dialog's later batches)
  kFolder,  // the files of one folder, in list order; each folder a chain of its own
  kNone,    // no file carries into another
};

struct ConversionOptions {
  // Replace what a careful run refuses to replace: a symbolic link at an
  // output's name (the link itself, never what it leads to), and a file in
  // a cabinet's folder that bears a stored file's name but holds other
  // bytes.
  bool force = false;
  // The folder that ORG files and a cabinet's extracted files go into,
  // ending in a folder separator; empty: each input's own folder.
  std::string outputFolder;
  // With an output folder: each input's ORG files (and a cabinet's files)
  // go below it by the input's whole path (RelativePlaceOf), not its name
  // alone, the folders there made as each entry is converted.
  bool relative = false;
  // Threads the batch may use (at least 1; the front end turns "one per
  // core" into the number). 1 keeps every entry and file on one thread.
  unsigned jobs = 1;
  // Entries one after another on the calling thread, even with more jobs,
  // which then serve each entry's own file (a large one is read in ranges):
  // for a front end that follows one entry at a time (the dialog).
  bool oneEntryAtATime = false;
  // Threads a concurrent batch has idle, which an entry may borrow beside
  // its `jobs`; null outside such a batch (and always with one thread).
  CSpareThreads* spareThreads = nullptr;
  // How the names stored in a cabinet without the UTF-8 flag are read: a
  // code page's name, kNameEncodingBytes to keep them as stored, or empty for the
  // system's default code page.
  std::string nameEncoding;
  // Names that another output of the run takes only at its end (the
  // report): no file a cabinet holds may be extracted under one, where the
  // report would then replace it.
  std::vector<std::string> reservedNames;
  CarryOver carryOver = CarryOver::kBatch;
  // Leave an entry alone whose ORG files all exist and are newer than its
  // input (for a chain, every file of it so).
  bool update = false;

  // Where a file named like `path` (a path or a bare name) is written: the
  // same path without an output folder, else its last part in that folder
  // (with `relative`, its whole path below it).
  std::string Placed(std::string_view path) const {
    if (outputFolder.empty()) return std::string(path);
    if (relative) return outputFolder + RelativePlaceOf(path);
    return outputFolder + std::string(LeafOf(path));
  }
};

#endif  // TESSIVAL_CORE_CONVERSION_OPTIONS_H_
