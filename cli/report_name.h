// Whether a name can be the report's (--report=FILE). The report takes its
// name once the batch is done, replacing what bears it: it must not be a
// name the same run reads or writes.
#ifndef TESSIVAL_CLI_REPORT_NAME_H_
#define TESSIVAL_CLI_REPORT_NAME_H_

#include <optional>
#include <string>
#include <vector>

#include "core/conversion_options.h"

// Why `report` cannot be the report of a run that reads the name lists
// `lists` and converts `inputs` with `options` (drawing the pictures of its
// ORG files when `pictures`, a DBT file's two in one when `pairs`): worded
// to follow "cannot use as the report: "; nothing when it can. Names are
// compared as the files they name.
std::optional<std::string> WhyNotTheReport(const std::string& report, const std::vector<std::string>& lists,
                                           const std::vector<std::string>& inputs, const ConversionOptions& options,
                                           bool pictures, bool pairs = false);

#endif  // TESSIVAL_CLI_REPORT_NAME_H_
