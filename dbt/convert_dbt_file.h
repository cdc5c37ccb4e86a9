// The DBT conversion driver: one .dbt input into <base>_H.org and
// <base>_L.org beside it, or in the options' output folder (base: the path
// less its last four characters).
#ifndef TESSIVAL_DBT_CONVERT_DBT_FILE_H_
#define TESSIVAL_DBT_CONVERT_DBT_FILE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/conversion_options.h"
#include "core/conversion_reporter.h"
#include "core/entry_outcome.h"
#include "dbt/dbt_reader.h"

// For a file converted at the same time as the files before it in its
// chain: the samples they carry to it arrive when they are done, and what
// it carries on is handed on as soon as it is known.
class IDbtCarriedIn {
 public:
  virtual ~IDbtCarriedIn() = default;
  // The samples carried to this file when they are there already, without
  // waiting.
  virtual bool TryTake(std::vector<uint32_t>& h, std::vector<uint32_t>& l) = 0;
  // Waits for them; false when they will never come (the batch stopped
  // before the files before it ran).
  virtual bool Wait(std::vector<uint32_t>& h, std::vector<uint32_t>& l) = 0;
  // What this file carries on to the next, once it is converted.
  virtual void CarryOn(std::vector<uint32_t>& h, std::vector<uint32_t>& l) = 0;
};

// What lives from one DBT file to the next, owned by whoever runs the batch
// for as long as it runs.
struct DbtCarryOver {
  CDbtReader m_dbtReader;
  // Raw samples (value = raw / 100) of the two channels since the last
  // header frame.
  std::vector<uint32_t> m_hSamples;
  std::vector<uint32_t> m_lSamples;
  // Set when the samples carried in come through it rather than the two
  // lists (which then come in empty): the file's first lines wait for
  // them, the rest of it goes ahead. On a failure nothing is carried on
  // through it: the caller hands on what came in.
  IDbtCarriedIn* m_pCarriedIn = nullptr;
};

// The H and L files of the input `path`.
std::pair<std::string, std::string> DbtOrgPaths(const std::string& path, const ConversionOptions& options);

// Converts the file at `path` through the carried reader and sample lists.
// The reader hands the file out in 8192-byte chunks of its 512 KiB windows,
// and the frames are scanned and decoded where they lie in the window's
// view; only the bytes of a frame begun before a window's end are copied,
// with the next window's first chunk, into a 16384-byte buffer, since the
// view they lie in goes. The frames found are those of the chunks gathered
// end to end. Each header frame adds one line to each channel's file.
// Frames still held when the data end are decoded too; an incomplete frame
// at the very end is dropped. The sample lists carry what follows the last
// header frame over to the next DBT file.
//
// Returns kConverted, or the failure's outcome: a file that cannot be opened
// or is empty kDbtCannotOpen, one that cannot be viewed kDbtCannotView, a
// buffer that cannot be had kDbtNoReadBuffer or kDbtNoPayloadBuffer (each
// leaves the sample lists as they were). A file that fails part way, its
// outputs begun, is reported to `reporter`, its temporaries are removed and
// the sample lists put back as they came: kDbtCannotView for a window that
// cannot be viewed (the file became shorter while it was read, say),
// kDbtNoPayloadBuffer for sample lists that cannot grow. When an output
// cannot be created, or is refused (a name that leads to the input, a
// symbolic link unless `options.force`, a read-only file), kUnmarked with
// the reason told to `reporter`.
//
// The two outputs are one result: both are written to temporaries and
// closed before either takes its name, so that on every failure before
// that (a refusal, a CFileException from writing or closing, which passes
// on) neither ORG file already there changes. Should the L file's rename
// fail after the H file's, the CFileException says that the H file was
// already replaced, and the H file is told to `reporter` (OutputWritten)
// before it passes on. The reader is closed either way. Both files in
// place are told to `reporter` (OutputWritten); a file that gave no line is
// warned of.
EntryOutcome ConvertDbtFile(IConversionReporter& reporter, DbtCarryOver& carry, const std::string& path,
                            const ConversionOptions& options);

#endif  // TESSIVAL_DBT_CONVERT_DBT_FILE_H_
