// The text of sample values: each raw / 100 as "%.3f". Every sample is a
// whole number of hundredths, so its text is the hundredths with a point
// before the last two digits and a trailing 0 (1234 gives 12.340, 5 gives
// 0.050), made here without printf: a list can hold millions of samples.
#ifndef TESSIVAL_PL1_SAMPLE_TEXT_H_
#define TESSIVAL_PL1_SAMPLE_TEXT_H_

#include <cstddef>
#include <cstdint>

// Room FormatSampleTexts needs: this much per sample, plus the slack once.
inline constexpr size_t kSampleTextRoom = 13;  // 42949672.950 and the '*'
inline constexpr size_t kSampleTextSlack = 8;  // whole words are stored

// Writes the texts of `count` samples at `out`, each followed by '*' (so a
// list's text is the texts of all its parts, less the last '*'), and
// returns the end. The bytes past the end, up to the room's end, are
// overwritten with junk. (Pulse records carry 16-bit samples, DBT frames
// 24-bit ones.)
char* FormatSampleTexts(char* out, const uint32_t* raws, size_t count);
char* FormatSampleTexts(char* out, const uint16_t* raws, size_t count);

#endif  // TESSIVAL_PL1_SAMPLE_TEXT_H_
