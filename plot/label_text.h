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
// show as U+FFFD too, so that a label stays on its one row.
std::string LabelText(std::string_view bytes);

// The same, cut to its first `maxCharacters` characters and an ellipsis
// when it has more; only the bytes those can come from are decoded.
std::string LabelText(std::string_view bytes, size_t maxCharacters);

#endif  // TESSIVAL_PLOT_LABEL_TEXT_H_
