// Which command-line paths the command takes: those of an input kind of the
// batch's table (batch/input_kinds.h), the names the dialog's file filter
// offers (*.cab;*.pl1;*.dbt), letters in any case. Anything else is set
// aside before the list is made, named in the order given.
#ifndef TESSIVAL_CLI_WAVEFORM_NAME_H_
#define TESSIVAL_CLI_WAVEFORM_NAME_H_

#include <string_view>

// True when `path` ends in the extension of an input kind (".pl1", ".cab",
// ".dbt") in any case. A name that is nothing but the extension (".pl1") is
// one too, as the filter's "*" matches nothing: its ORG file (".org") stays
// in its folder like any other.
bool IsWaveformFileName(std::string_view path);

// True when `path` ends in ".org" in any case: a name the batch may write.
bool IsOrgFileName(std::string_view path);

#endif  // TESSIVAL_CLI_WAVEFORM_NAME_H_
