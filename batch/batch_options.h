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

// Takes `folder` as the output folder, kept ending in a folder separator:
// a folder that files can be made in, or a name that nothing bears yet
// under a folder that files can be made in (the nearest one above it
// there is), which `toMake` then says: MakeOutputFolder makes it, once
// everything else the batch needs has been checked, so that a refused
// command leaves no folder behind. `why` names the folder, and says what
// the system found there.
bool SetOutputFolder(ConversionOptions& options, const std::string& folder, bool& toMake, std::string& why);

// Makes the options' output folder with the folders above it that are
// missing. False with `why` naming it and saying what the system found.
bool MakeOutputFolder(const ConversionOptions& options, std::string& why);

// Reads `text` as the carry-over's reach: "batch", "folder" or "none"
// (CarryOver). False, with `why` naming `text` and the words there are,
// for anything else; `options` is then unchanged.
bool SetCarryOver(ConversionOptions& options, std::string_view text, std::string& why);

// The word SetCarryOver reads for `carryOver`.
std::string_view CarryOverName(CarryOver carryOver);

#endif  // TESSIVAL_BATCH_BATCH_OPTIONS_H_
