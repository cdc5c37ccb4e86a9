// The batch's options as a user gives them, read and checked alike for every
// front end: what a value means, what stands for a default, and which values
// are refused, with the words that say why, are decided here rather than by
// the dialog or the command. Each sets its part of ConversionOptions, which
// the driver then takes (CBatchDriver's constructor, or SetOptions between
// batches). The `why` of a refusal is a diagnostic without the program's
// name: the command prints it as a usage error, the dialog in a box.
#ifndef TESSIVAL_BATCH_BATCH_OPTIONS_H_
#define TESSIVAL_BATCH_BATCH_OPTIONS_H_

#include <string>
#include <string_view>

#include "core/conversion_options.h"

// The most jobs asked for that is taken as it stands: far beyond any
// machine's cores, and small enough that a typo cannot start a flood of
// threads.
inline constexpr unsigned kMaxJobs = 1024;
// The number of jobs that asks for one thread per core.
inline constexpr unsigned kJobsPerCore = 0;

// Reads `text` as the number of jobs: a whole number up to kMaxJobs, where
// kJobsPerCore becomes the number of the machine's cores. False, with
// `why` naming `text`, for anything else; `options` is then unchanged.
bool SetJobs(ConversionOptions& options, std::string_view text, std::string& why);
// The jobs when none are asked for: one per core of the machine (one when
// it does not tell).
unsigned JobsPerCore();

// Takes `encoding` (a code page's name, or kNameEncodingBytes) for the
// names stored in cabinets without the UTF-8 flag. A code page this system
// lacks is refused now, as every cabinet would fail on it alike; so is an
// empty name, which names none.
bool SetNameEncoding(ConversionOptions& options, const std::string& encoding, std::string& why);

// Takes `folder` as the output folder, which must be an existing folder; it
// is kept ending in a folder separator. `why` names the folder, and says
// what the system found there.
bool SetOutputFolder(ConversionOptions& options, const std::string& folder, std::string& why);

#endif  // TESSIVAL_BATCH_BATCH_OPTIONS_H_
