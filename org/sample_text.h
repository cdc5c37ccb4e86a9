// The text of sample values: each raw / 100 as "%.3f". Every sample is a
// whole number of hundredths, so its text is the hundredths with a point
// before the last two digits and a trailing 0 (1234 gives 12.340, 5 gives
// 0.050), made here without printf: a list can hold millions of samples.
//
// A sample list's text, field 21 of an ORG record line, is the texts of its
// samples joined with "*"; both converters write it through
// WriteSampleListText (into a string or straight into an output file's
// buffer).
#ifndef TESSIVAL_ORG_SAMPLE_TEXT_H_
#define TESSIVAL_ORG_SAMPLE_TEXT_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

// Room FormatSampleTexts needs: this much per sample, plus the slack once.
inline constexpr size_t kSampleTextRoom = 13;  // 42949672.950 and the '*'
inline constexpr size_t kSampleTextSlack = 8;  // whole words are stored

// Samples formatted into a destination at a time: few enough that a
// piece's room is a small part of an output file's buffer, so little of it
// goes unused when the buffer is flushed to make room.
inline constexpr size_t kSamplesPerPiece = 4096;
inline constexpr size_t kSamplePieceRoom = kSamplesPerPiece * kSampleTextRoom + kSampleTextSlack;

// Writes the texts of `count` samples at `out`, each followed by '*' (so a
// list's text is the texts of all its parts, less the last '*'), and
// returns the end. The bytes past the end, up to the room's end, are
// overwritten with junk. (Pulse records carry 16-bit samples, DBT frames
// 24-bit ones.)
char* FormatSampleTexts(char* out, const uint32_t* raws, size_t count);
char* FormatSampleTexts(char* out, const uint16_t* raws, size_t count);

// Writes the sample list text of `raws` into `out`, which offers room to
// format in and takes what was used of it, as the output text file does:
//   char* Reserve(size_t room);  void Commit(size_t used);
// Nothing for an empty list.
template <class TOut, class TRaw>
void WriteSampleListText(TOut& out, const TRaw* raws, size_t count) {
  while (count > 0) {
    const size_t n = std::min(count, kSamplesPerPiece);
    char* const room = out.Reserve(n * kSampleTextRoom + kSampleTextSlack);
    const char* const end = FormatSampleTexts(room, raws, n);
    raws += n;
    count -= n;
    // Each text comes with a '*' after it; the list's last one is not kept.
    out.Commit(static_cast<size_t>(end - room) - (count == 0 ? 1 : 0));
  }
}

// WriteSampleListText appending to a string.
void AppendSampleListText(std::string& out, const uint32_t* raws, size_t count);
void AppendSampleListText(std::string& out, const uint16_t* raws, size_t count);

#endif  // TESSIVAL_ORG_SAMPLE_TEXT_H_
