// Which characters can turn the direction of the text after them: the
// right-to-left letters, and the embeddings, overrides and isolates of the
// bidirectional algorithm. On Linux FriBidi, which Pango orders texts with,
// says so (label_direction_fribidi.cc); on Windows, with no such library, a
// table of the Unicode blocks of right-to-left scripts
// (label_direction_blocks.cc), which may take a mark of such a script for a
// letter: a label is then isolated that needed not be, and drawn the same.
#ifndef TESSIVAL_PLOT_LABEL_DIRECTION_H_
#define TESSIVAL_PLOT_LABEL_DIRECTION_H_

bool MayTurnDirection(char32_t c);

#endif  // TESSIVAL_PLOT_LABEL_DIRECTION_H_
