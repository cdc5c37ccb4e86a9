// What a picture of an ORG file shows, read from the file's bytes: the
// strips of the first lines, and how many lines were left out or skipped.
// The line's fields are read by the ORG module (org/org_line.h).
#ifndef TESSIVAL_PLOT_PICTURE_CONTENT_H_
#define TESSIVAL_PLOT_PICTURE_CONTENT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plot/picture_layout.h"
#include "plot/sample_trace.h"

struct PictureStrip {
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
  uint64_t leftOut = 0;  // well-formed lines past the limit
  uint64_t skipped = 0;  // malformed lines
};

// Why the ORG line `bytes` (`length` bytes, its line end left off) is
// malformed ("35 fields, not 36", "sample 2 is not a number", "sample 3 is
// out of range"), or an empty text when it is well formed.
std::string MalformedReason(const char* bytes, size_t length);

// Reads an ORG file's lines one at a time, in file order.
class PictureContentReader {
 public:
  // At most `stripLimit` strips of `columns` columns each.
  PictureContentReader(std::string title, size_t stripLimit, size_t columns = kTraceWidth);

  // Takes the next line (`length` bytes, its line end left off). Returns an
  // empty text, or why the line is malformed and skipped
  // ("35 fields, not 36").
  std::string AddLine(const char* bytes, size_t length);

  // Every strip is taken: the lines after are only counted, and may be
  // checked elsewhere (on several threads) and counted here at once.
  bool Full() const { return m_content.strips.size() >= m_content.stripLimit; }
  void CountLinesNotDrawn(uint64_t wellFormed, uint64_t malformed) {
    m_content.leftOut += wellFormed;
    m_content.skipped += malformed;
  }

  const PictureContent& Content() const { return m_content; }

 private:
  PictureContent m_content;
  size_t m_columns;
  uint64_t m_linesTaken = 0;
};

#endif  // TESSIVAL_PLOT_PICTURE_CONTENT_H_
