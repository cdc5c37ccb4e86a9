// The page of one `tessival plot` run's pictures (--index=FILE.html): each
// picture under its file's name, with the lines drawn and left out and the
// warnings, linked relative to the page so that the page and its pictures
// can be moved or served together.
#ifndef TESSIVAL_CLI_PICTURE_INDEX_H_
#define TESSIVAL_CLI_PICTURE_INDEX_H_

#include <string>
#include <string_view>
#include <vector>

#include "plot/plot_settings.h"

struct IndexEntry {
  std::string orgPath;      // as named
  std::string partnerPath;  // --pair: NAME_L.org, drawn with orgPath; or empty
  bool written = false;
  PictureSummary summary;  // when written
  // As stderr tells them, without "tessival: PATH: ".
  std::vector<std::string> warnings;
  std::vector<std::string> problems;
};

// `text` with &, <, >, " and ' as HTML's references; names go through
// ShownText first, so that bytes that are not UTF-8 show as \xHH.
std::string HtmlEscaped(std::string_view text);

// `text` with every byte but the letters, digits, "-._~" and '/' as %HH,
// for a link (a '\' becomes '/': a Windows name's separator).
std::string PercentEncoded(std::string_view text);

// The link from the page `pagePath` to the file `target`, both named as
// the user named them (relative to `currentFolder`, or absolute): the way
// from the page's folder to the file, percent-encoded; a file:// address
// when they are on different roots (two Windows drives).
std::string LinkFromPage(const std::string& pagePath, const std::string& target, const std::string& currentFolder);

// The page's HTML, UTF-8.
std::string IndexPage(const std::string& pagePath, const std::string& currentFolder,
                      const std::vector<IndexEntry>& entries);

#endif  // TESSIVAL_CLI_PICTURE_INDEX_H_
