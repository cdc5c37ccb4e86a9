// The cabinet branch of the batch: extract, convert the pulse record file of
// the cabinet's base name, delete it again.
#ifndef TESSIVAL_CABINET_CONVERT_CAB_ENTRY_H_
#define TESSIVAL_CABINET_CONVERT_CAB_ENTRY_H_

#include <string>

#include "core/conversion_options.h"
#include "core/conversion_reporter.h"
#include "core/entry_outcome.h"

// Extracts the cabinet named by `entry` into its folder, or the options'
// output folder (CCabinet::Extract, with `options`), holding the cabinet locked against other runs until the
// entry is done. When that fails the entry keeps its text, the reason goes
// to `reporter` and the outcome is kUnmarked. Otherwise `entry` becomes the
// path of the cabinet's pulse record file (its last three characters
// "pl1"), in the folder it was extracted into, which is converted; the
// outcome is the conversion's. The cabinet's other files, which stay, are
// warned of, and how far it is read goes to `reporter`
// (ExtractionProgress).
//
// The file read is the cabinet's file of that name; else the one that name
// leads to on a file system that takes names differing in case for one
// (Windows'); else, as there, a stored name that differs from it in the case
// of ASCII letters only. The ORG file is named after `entry` all the same.
// A file this extraction created is removed after the conversion, and on an
// interrupt meanwhile; one that was there before (identical, or replaced
// with `options.force`) never is. It is noted beside it while it stands
// (cabinet/extraction_note.h): what a run that did not finish left there,
// the next run removes first, and warns of. When the cabinet holds no such
// file, the file of that name in the folder is converted if there is one;
// if there is none, the cabinet's files are named to `reporter` after the
// failed conversion. When the extraction fails, or a CFileException from
// the ORG file passes on, the file this extraction created goes first. The
// temporaries that runs which did not finish left of the extracted files
// are warned of, as each is removed or left alone.
EntryOutcome ConvertCabEntry(std::string& entry, IConversionReporter& reporter, const ConversionOptions& options);

#endif  // TESSIVAL_CABINET_CONVERT_CAB_ENTRY_H_
