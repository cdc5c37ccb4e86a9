// Extraction of a cabinet's files into the folder the cabinet lies in, or
// into the options' output folder.
// CCabinet keeps the C in front that newer classes go without (README, "For
// developers"): named so since the first version, and callers and documents
// know it by this name.
#ifndef TESSIVAL_CABINET_CABINET_H_
#define TESSIVAL_CABINET_CABINET_H_

#include <string>

#include "cabinet/cabinet_extraction.h"
#include "core/conversion_options.h"
#include "core/reason.h"
#include "platform/file_system.h"
#include "platform/read_only_file.h"

class CCabinet {
 public:
  virtual ~CCabinet() = default;

  // Opens the cabinet at `path` for reading and holds it with the advisory
  // lock of a pulse record file (platform::Sharing::kExclusive) until
  // `cabinet` is closed, so that another run on the same cabinet is refused
  // meanwhile. False, with the reason in `why`, for a cabinet
  // that cannot be opened or that another run holds.
  static bool Hold(platform::ReadOnlyFile& cabinet, const std::string& path, Reason& why);

  // Writes every file of the cabinet at `path` into the cabinet's folder
  // (`path` up to and including its last folder separator; the current folder when there
  // is none) or, when `options` names one, into the output folder, each under its stored name, with its stored date and time and
  // its read-only attribute. No folder is created. True when `path` is a
  // cabinet and all its files are in place. False otherwise, with the reason
  // in `why`; files put in place before the failure stay, and
  // the one being written is removed. Shows nothing. Extractions keep no
  // state between them or beside one another. The cabinet is held (Hold)
  // while it is read.
  //
  // Each file is written beside its target under a temporary name and takes
  // the target's name only when complete. A file already bearing that name
  // counts as extracted when its bytes are the stored file's, and is then
  // left as it is (its time and permissions included). One of other bytes
  // fails the extraction and is left untouched, unless `options.force`
  // asks for it to be replaced; a read-only one is never replaced.
  //
  // Stored names are read into UTF-8 first (StoredNameDecoder, with
  // `options.nameEncoding`): a name that is not a text of its encoding, or
  // an encoding this system lacks, fails the extraction.
  //
  // A file this extraction wrote has the one name it gave it. A later
  // stored name that leads to it all the same (a file system that takes
  // names differing in case for one: LINE.PL1 and line.pl1 on Windows) is
  // that file when the bytes are the same, and is not listed again; with
  // other bytes it fails the extraction (also with `options.force`: stored
  // files do not replace one another), and the earlier file goes too when
  // the extraction created it, for which of the two was meant cannot be
  // told.
  //
  // Stored names are outside input: a name that could lead out of the
  // cabinet's folder, a target reached through a symbolic link (also with
  // `options.force`), a non-regular existing target, and a target that is
  // the cabinet itself each fail the extraction and are left untouched.
  bool Extract(const std::string& path, Reason& why);
  bool Extract(const std::string& path, const ConversionOptions& options, Reason& why);
  // The same on a cabinet the caller holds (Hold), which it keeps holding
  // after the extraction; `extraction` tells which files were put in place.
  bool Extract(const platform::ReadOnlyFile& cabinet, const std::string& path, const ConversionOptions& options,
               CabinetExtraction& extraction, Reason& why);
};

#endif  // TESSIVAL_CABINET_CABINET_H_
