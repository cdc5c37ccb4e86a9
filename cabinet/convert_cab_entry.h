// The cabinet branch of the batch: extract, convert the pulse record file of
// the cabinet's base name, delete it again.
#ifndef TESSIVAL_CABINET_CONVERT_CAB_ENTRY_H_
#define TESSIVAL_CABINET_CONVERT_CAB_ENTRY_H_

#include <string>

#include "core/conversion_options.h"
#include "core/conversion_reporter.h"
#include "core/entry_outcome.h"

// Extracts the cabinet named by `entry` into its folder (CCabinet::Extract,
// with `options`). When that fails the
// entry keeps its text, the reason goes to `reporter` and the outcome is
// kUnmarked. Otherwise `entry` becomes the path of the cabinet's pulse
// record file (its last three characters "pl1"), which is converted and then
// removed, unless a file of that name was there before the extraction; the
// outcome is the conversion's. A CFileException from the ORG file passes on
// and leaves the extracted file in place.
EntryOutcome ConvertCabEntry(std::string& entry, IConversionReporter& reporter, const ConversionOptions& options);

#endif  // TESSIVAL_CABINET_CONVERT_CAB_ENTRY_H_
