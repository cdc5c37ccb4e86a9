// What a picture of an ORG file shows, read from the file's bytes: the
// strips of the lines drawn (the first ones, or a range), an overview of
// every line, and how many lines were left out or skipped.
// The line's fields are read by the ORG module (org/org_line.h).
#ifndef TESSIVAL_PLOT_PICTURE_CONTENT_H_
#define TESSIVAL_PLOT_PICTURE_CONTENT_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "org/sample_list.h"
#include "plot/line_overview.h"
#include "plot/picture_layout.h"
#include "plot/plot_settings.h"
#include "plot/sample_trace.h"

struct PictureStrip {
  uint64_t lineNumber = 0;   // in the file, from 1
  // Labels, as UTF-8 (plot/label_text.h).
  std::string recordNumber;  // field 1
  std::string dateTime;      // fields 2 and 3
  std::string fields;        // fields 8 to 10, those that are not empty
  SampleTrace trace;         // field 21
  // The first line of a pulse record file's conversion holds a token of
  // its sentence in field 21, not samples (org/org_line.h): that text,
  // drawn as text.
  bool holdsSentenceToken = false;
  std::string sentenceToken;
};

struct PictureContent {
  std::string title;  // the file's name, as UTF-8
  std::vector<PictureStrip> strips;
  size_t stripLimit = kDefaultStripCount;
  uint64_t firstLine = 0;  // of the range asked for (PlotSettings), or 0
  PictureScale scale = PictureScale::kStrip;
  uint64_t leftOut = 0;  // well-formed lines not drawn: past the limit, or outside the range
  uint64_t skipped = 0;  // malformed lines
  // Every line of the file, once all are read (PictureContentReader::
  // Overview).
  OverviewTrace overview;
  // With --pair, the L file's content (NAME_L.org, this being NAME_H.org):
  // its lines drawn with these, line by line, in a colour of their own.
  // Not owned; null when drawn alone.
  const PictureContent* partner = nullptr;
};

// The strips a picture of `content` has: one a line, of the pair's longer
// file when it has a partner.
inline size_t StripCount(const PictureContent& content) {
  return content.partner == nullptr ? content.strips.size()
                                    : std::max(content.strips.size(), content.partner->strips.size());
}

// The range of lines `content` asked for, FROM and TO (from 1), when it
// asked for one.
inline uint64_t LastLineAsked(const PictureContent& content) {
  return content.firstLine + content.stripLimit - 1;
}

// Why the ORG line `bytes` (`length` bytes, its line end left off) is
// malformed ("35 fields, not 36", "sample 2 is not a number", "sample 3 is
// out of range"), or an empty text when it is well formed, `extent` (when
// given) then the extent of its samples.
// The first line of a file (`firstOfFile`) may hold a sentence token in
// place of samples: well formed, without values.
std::string MalformedReason(const char* bytes, size_t length, SampleExtent* extent = nullptr,
                            bool firstOfFile = false);

// The lines the overview marks as drawn, `first` to `last` (from 1): the
// range asked for, as far as the file reaches, or the lines up to the last
// strip's. False when none is (no strip, a range past the file's end).
bool DrawnLineSpan(const PictureContent& content, uint64_t& first, uint64_t& last);

// Buckets each range of lines keeps for the overview: a few per column, so
// that the bucket that straddles two columns, drawn in both, shows little.
inline constexpr size_t kOverviewBuckets = 4 * kTraceWidth;

// Reads an ORG file's lines one at a time, in file order.
class PictureContentReader {
 public:
  // At most `stripLimit` strips of `columns` columns each: of the first
  // well-formed lines, or when `firstLine` is not 0, of the well-formed
  // lines among the `stripLimit` lines from line `firstLine` (from 1).
  PictureContentReader(std::string title, size_t stripLimit, size_t columns = kTraceWidth, uint64_t firstLine = 0,
                       PictureScale scale = PictureScale::kStrip);

  // Takes the next line (`length` bytes, its line end left off). Returns an
  // empty text, or why the line is malformed and skipped
  // ("35 fields, not 36").
  std::string AddLine(const char* bytes, size_t length);

  // Every strip is taken: the lines after are only counted, and may be
  // checked elsewhere (on several threads) and counted here at once.
  bool Full() const {
    return m_content.firstLine == 0 ? m_content.strips.size() >= m_content.stripLimit
                                    : m_linesTaken >= LastLineAsked(m_content);
  }
  void CountLinesNotDrawn(uint64_t wellFormed, uint64_t malformed) {
    m_content.leftOut += wellFormed;
    m_content.skipped += malformed;
  }

  // The lines before a range asked for, checked elsewhere: `lines` of
  // them, `wellFormed` and `malformed`. Before the first AddLine.
  void SkipLines(uint64_t lines, uint64_t wellFormed, uint64_t malformed) {
    m_linesTaken = lines;
    CountLinesNotDrawn(wellFormed, malformed);
  }

  // The lines of `before` (each range checked elsewhere, in file order),
  // those taken here and those of `after` make the overview.
  void Overview(const std::vector<const LineExtents*>& before, const std::vector<const LineExtents*>& after = {});

  // Drawn with the L file of the pair (before the strips are drawn).
  void Pair(const PictureContent* partner) { m_content.partner = partner; }

  const PictureContent& Content() const { return m_content; }
  uint64_t LinesTaken() const { return m_linesTaken; }

 private:
  PictureContent m_content;
  size_t m_columns;
  uint64_t m_linesTaken = 0;
  LineExtents m_extents{kOverviewBuckets};
};

#endif  // TESSIVAL_PLOT_PICTURE_CONTENT_H_
