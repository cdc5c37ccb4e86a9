// ORG texts are bytes: a label shows them as UTF-8 when they are valid
// UTF-8, else decoded from code page 936, in which the system's own texts
// (station names, notes) are written.
#ifndef TESSIVAL_PLOT_LABEL_TEXT_H_
#define TESSIVAL_PLOT_LABEL_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

bool IsValidUtf8(std::string_view bytes);

// `bytes` as UTF-8 text: itself when valid UTF-8, else read as code page
// 936, each byte that does not decode shown as U+FFFD. Control characters
// and the line and paragraph separators show as U+FFFD too, so that a
// label stays on its one row.
std::string LabelText(std::string_view bytes);

// The same, cut to its first `maxCharacters` characters and an ellipsis
// when it has more; only the bytes those can come from are decoded.
std::string LabelText(std::string_view bytes, size_t maxCharacters);

// The label text `utf8` isolated in direction from the text around it,
// between U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL ISOLATE,
// for labels joined on one row: an override, embedding or isolate it opens,
// and its right-to-left letters, reach nothing after it. Whatever it opens
// ends inside (an isolate it leaves open is closed at its end), and a U+2069
// that closes nothing it opened is left out, since it would close the
// isolate around it. A text without right-to-left letters or such
// controls (ASCII, Chinese) is returned as it is: isolated, it would be
// drawn otherwise all the same (the spaces after it in another font).
std::string IsolatedDirection(std::string_view utf8);

#endif  // TESSIVAL_PLOT_LABEL_TEXT_H_
