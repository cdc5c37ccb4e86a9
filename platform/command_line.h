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
#include <string_view>
#include <vector>

namespace platform {

// One argument as the user typed it.
struct CommandArgument {
  std::string text;
  // Whether its '*' and '?' are wildcards the command expands itself: on
  // Windows, whose consoles leave that to each program, when they were typed
  // outside quotes (a quoted one is taken as it stands, and so is an
  // argument holding one); never on POSIX, whose shells expanded them.
  bool wildcards = false;
};

// The arguments after the program's name. `argc` and `argv` are main's; on
// Windows they are only the fallback should the wide command line be
// unreadable.
std::vector<CommandArgument> CommandArguments(int argc, char** argv);

// The arguments of the UTF-8 Windows command line `line`, after the
// program's name, split as the C runtime splits them: blanks (spaces, tabs)
// outside quotes separate; 2N backslashes and a quote are N backslashes and
// the quote opens or closes; 2N+1 and a quote are N and a '"'; two quotes
// within quotes are one '"'; other backslashes stay.
std::vector<CommandArgument> SplitCommandLine(std::string_view line);

// Appends to `names` what `argument` names: itself, or when it holds
// wildcards in its last part, the files and folders there of the names
// they match, as its folder part is typed followed by each name, sorted
// byte-wise ("." and ".." left out, hidden names not, as the C runtime's
// wildcard option takes them). '*' matches any characters, '?' one, letters
// match as the system compares names (on Windows in any case), and a last
// ".*" matches a name without one too ("*.*" is every name). Wildcards in a
// folder part are left as typed, and so is a pattern that matches nothing
// (or whose folder cannot be listed), to be reported missing.
void AppendExpanded(const CommandArgument& argument, std::vector<std::string>& names);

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
