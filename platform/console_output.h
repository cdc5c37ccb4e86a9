// The standard output and error of a console command: texts written so
// that a terminal or console shows them, and redirected bytes stay UTF-8.
//
// On Windows a console is given the text as UTF-16 (its own code page could
// not spell the Chinese marks), while a redirected stream gets the UTF-8
// bytes as they are; every line ends in CR LF there, in LF on POSIX.
#ifndef TESSIVAL_PLATFORM_CONSOLE_OUTPUT_H_
#define TESSIVAL_PLATFORM_CONSOLE_OUTPUT_H_

#include <string_view>

namespace platform {

enum class StandardStream { kOutput, kError };

// Readies the standard streams for the calls below (Windows: no
// translation of the bytes by the C library, and the escapes that redraw
// a progress line honoured by the console). On POSIX a standard stream the
// program was started without (`2>&-`) is opened on /dev/null, so that no
// file opened later takes its number and gets the rows or the messages;
// Windows opens files as handles of their own, which never take a standard
// stream's place. For front ends, once, first.
void PrepareStandardStreams();

// Writes the UTF-8 `text`, whose lines end in "\n", each line end as the
// system's own, and hands it to the system at once. False, with the reason
// in the last error, when it could not all be written (a full disk, a
// closed pipe).
bool WriteLines(StandardStream stream, std::string_view text);

// True when `stream` is a terminal (Windows: a console) that redraws a line
// after "\r" and takes the "erase to the end of the line" escape.
bool IsTerminal(StandardStream stream);

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_CONSOLE_OUTPUT_H_
