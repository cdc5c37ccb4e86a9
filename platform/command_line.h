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
// standard input when `path` is empty, as they are on POSIX. On Windows,
// where no file name holds a CR, each CR LF becomes "\n" and a UTF-8
// byte-order mark at the start is dropped, as lists made there have them
// (and a console's typed lines end in "\n" and are UTF-8 too). False, with
// the reason in the last error, when the file cannot be opened or read;
// std::bad_alloc passes on when the bytes do not fit in memory.
bool ReadWholeInput(const std::string& path, std::string& bytes);

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_COMMAND_LINE_H_
