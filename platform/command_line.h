// What a console command is handed: its arguments, and the bytes of the
// files (name lists) or of the standard input it is told to read.
//
// Texts are UTF-8 inside on every system. On POSIX the arguments are the
// bytes the shell passed; on Windows they are taken from the wide command
// line the process was started with, so that names the ANSI code page
// cannot spell arrive whole.
#ifndef TESSIVAL_PLATFORM_COMMAND_LINE_H_
#define TESSIVAL_PLATFORM_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace platform {

// The arguments after the program's name. `argc` and `argv` are main's; on
// Windows they are only the fallback should the wide command line be
// unreadable.
std::vector<std::string> CommandArguments(int argc, char** argv);

// Appends all the bytes of the file `path` to `bytes`, or those of the
// standard input when `path` is empty, as they are; a console's typed
// lines (Windows) come as UTF-8, each ended by "\n". False, with the reason
// in the last error, when the file cannot be opened or read;
// std::bad_alloc passes on when the bytes do not fit in memory.
bool ReadWholeInput(const std::string& path, std::string& bytes);

// The code page in which a name list that is neither UTF-16 nor UTF-8 is
// read (batch/list_text.h): on Windows the console's output code page, in
// which `dir /b > list` writes it, or the system's ANSI code page when the
// command has no console. Empty on POSIX, where a list holds the names'
// bytes as they stand and is not read as text at all.
std::string NameListCodePage();

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_COMMAND_LINE_H_
