// The text of a name list made on Windows (Notepad, `dir /b > list`,
// PowerShell's `>`), read into the UTF-8 that names are inside. Windows
// writes such lists in one of three encodings, and tells which only by a
// mark at the start, if at all.
#ifndef TESSIVAL_BATCH_LIST_TEXT_H_
#define TESSIVAL_BATCH_LIST_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

// Reads the list `bytes` into `text`, UTF-8 with each line ended by "\n":
// - starting with FF FE, as UTF-16 LE (PowerShell 5's `>`, Out-File);
// - starting with UTF-8's mark, or UTF-8 throughout, as UTF-8;
// - otherwise as text of the code page `codePage` (a console's, in which
//   `dir /b >` writes), line by line.
// A mark is left out, and each CR LF becomes "\n": no Windows file name
// holds a CR. The names end at the line ends or, with `nulSeparated`, at
// NUL characters, as the list is then split (cli/name_list.h). False when a
// part cannot be read so, with the number of its line (from 1; with
// `nulSeparated`, of its name) in `badLine` and what is wrong in `why`;
// nothing is read then, as a name read wrongly would be another file's.
// std::bad_alloc passes on.
bool ReadListText(std::string_view bytes, bool nulSeparated, const std::string& codePage, std::string& text,
                  size_t& badLine, std::string& why);

#endif  // TESSIVAL_BATCH_LIST_TEXT_H_
