// Where things go in a picture of an ORG file: a heading, an overview of
// the whole file with the drawn lines marked, then one strip per drawn
// line, top to bottom in file order, each with its labels on the
// left, its waveform in the middle and the values at its top and bottom
// edges on the right. Sizes are in pixels (points in SVG).
#ifndef TESSIVAL_PLOT_PICTURE_LAYOUT_H_
#define TESSIVAL_PLOT_PICTURE_LAYOUT_H_

#include <cstddef>

// Wide enough for a few thousand samples to show their shape, and for the
// picture to fit a screen or a printed page across.
inline constexpr int kPictureWidth = 1200;
inline constexpr int kMargin = 16;
// The heading: the file's name and what was drawn of it, on two rows.
inline constexpr int kHeadingHeight = 58;
// The overview: one column per pixel across, as wide as the strips, each
// from the least to the greatest value of its lines; a strip's height, and
// room under it for its first and last line numbers.
inline constexpr int kOverviewTop = kMargin + kHeadingHeight;
inline constexpr int kOverviewHeight = 46;
inline constexpr int kOverviewGap = 20;
// Three rows of labels fit a strip: record, date and time; fields 8 to 10;
// the sample count.
inline constexpr int kStripHeight = 58;
inline constexpr int kStripGap = 6;
inline constexpr int kLabelWidth = 250;
// The rows of labels, from this far below a strip's top.
inline constexpr int kLabelRowHeight = 17;
inline constexpr int kLabelTopPadding = 3;
inline constexpr int kLabelGap = 10;
// Right of each waveform, its greatest and least value: room for a value
// of nine digits, a sign and a point in the scale's small type.
inline constexpr int kValueGap = 4;
inline constexpr int kValueWidth = 56;
// Room under the strips for the sample number scale and a note.
inline constexpr int kFooterHeight = 40;
// The waveform leaves this much of its strip free above and below.
inline constexpr int kTracePadding = 5;

inline constexpr int kTraceLeft = kMargin + kLabelWidth + kLabelGap;
inline constexpr int kTraceWidth = kPictureWidth - kMargin - kValueWidth - kValueGap - kTraceLeft;
inline constexpr int kValueLeft = kTraceLeft + kTraceWidth + kValueGap;

// Labels are cut to this many characters before they are laid out: no
// place a label is drawn in is wider than the waveform, and at the labels'
// size no glyph but a zero-width one is narrower than a pixel, so no more
// can show. Pango lays out all of a text before it ellipsizes it: a field
// of 20 MB took seconds and gigabytes, one of 40 MB more than it could
// allocate.
inline constexpr size_t kLabelCharacters = kTraceWidth;

// Strips drawn when the user asks for no other number.
inline constexpr size_t kDefaultStripCount = 32;
// The most strips a picture may hold: cairo's pixel images are at most
// 32767 pixels high.
inline constexpr size_t kMaxStripCount = 500;

inline constexpr int StripTop(size_t index) {
  return kOverviewTop + kOverviewHeight + kOverviewGap + static_cast<int>(index) * (kStripHeight + kStripGap);
}

inline constexpr int PictureHeight(size_t strips) {
  return StripTop(strips) + kFooterHeight + kMargin;
}

static_assert(PictureHeight(kMaxStripCount) <= 32767, "the tallest picture must fit a cairo image");

#endif  // TESSIVAL_PLOT_PICTURE_LAYOUT_H_
