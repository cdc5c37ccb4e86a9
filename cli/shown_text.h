// Texts as a terminal shows them safely: a name's control characters (a CR
// that would send the cursor back over the message) and bytes that are not
// UTF-8 become "\xHH"; everything else, Windows' '\' included, stays.
#ifndef TESSIVAL_CLI_SHOWN_TEXT_H_
#define TESSIVAL_CLI_SHOWN_TEXT_H_

#include <string>
#include <string_view>

// `text` with every byte below 0x20, 0x7F, and every byte that is not part
// of a well-formed UTF-8 character written as \xHH (two upper-case hex
// digits).
std::string ShownText(std::string_view text);

#endif  // TESSIVAL_CLI_SHOWN_TEXT_H_
