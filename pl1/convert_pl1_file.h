// The PL1 converter: one pulse record file into one ORG file beside it,
// named by replacing the input path's last three characters with "org".
#ifndef TESSIVAL_PL1_CONVERT_PL1_FILE_H_
#define TESSIVAL_PL1_CONVERT_PL1_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CBatchDriver;

// Converts the file named by `entry`. On success the entry is marked
// "成功转换：" and the controls are refreshed (busy, no export); on failure
// the entry is left as it was and the cause has been reported to the front
// end. A CFileException from writing or closing the ORG file passes on.
void ConvertPl1File(CBatchDriver& dlg, std::string& entry);

// Turns one sentence into an ORG record line in `line` (replacing its
// content). False when the sentence has fewer than 9 tokens: then `samples`
// and `firstSentence` are untouched. True: `samples` is emptied and
// `firstSentence` cleared; the first line carries t5 in place of the
// samples.
bool FormatSentence(std::string& line, std::string_view text, std::vector<uint16_t>& samples,
                    bool& firstSentence);

#endif  // TESSIVAL_PL1_CONVERT_PL1_FILE_H_
