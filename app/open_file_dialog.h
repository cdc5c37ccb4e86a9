// The system's open dialog for waveform files, with multiple selection.
#ifndef TESSIVAL_APP_OPEN_FILE_DIALOG_H_
#define TESSIVAL_APP_OPEN_FILE_DIALOG_H_

#include <windows.h>

#include <string>
#include <vector>

// A name buffer for this many selected files of the longest classic path
// each: a selection that still does not fit is the dialog's error.
inline constexpr size_t kMaxSelectedFiles = 10000;

// Shows the open dialog owned by `owner`; true when the user confirmed it,
// with `paths` the full path of every selected file (UTF-8), in the order
// the dialog gave them. False when cancelled or when the dialog failed
// (`paths` untouched).
bool AskForWaveformFiles(HWND owner, std::vector<std::string>& paths);

// The selection in an explorer-style multiple-selection buffer: one full
// path, or a folder followed by names, each ending in a NUL, the list in a
// second NUL.
std::vector<std::string> SelectedPaths(const wchar_t* buffer);

#endif  // TESSIVAL_APP_OPEN_FILE_DIALOG_H_
