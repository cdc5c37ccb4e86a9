/*
 * Builds the HTML page that shows a run's pictures, and the links in it. IndexPage writes one
 * section per entry between a fixed head and tail; names and messages pass through ShownText and
 * then HtmlEscaped on their way in. The link to a picture comes from LinkFromPage, which makes
 * both paths absolute against the current folder, splits them into root and parts, and
 * percent-encodes the way from one to the other. Paths are handled as text alone: nothing here
 * reads the disk, keeps state between calls or writes the page out.
 */
#include "cli/picture_index.h"

#include <cstdio>

#include "cli/shown_text.h"
#include "core/path_parts.h"

namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A path's root ("/", "C:", or "//server") and its parts, "." and ".."
// worked out; a ".." above the root stays at the root, as the system takes
// it.
struct SplitPath {
  // Compared as a string by LinkFromPage, so one root needs one spelling: a drive's letter is made
  // a capital and a server's separators become '/'.
  std::string root;
  std::vector<std::string> parts;
};

bool StartsWithDrive(std::string_view path) { return path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':'; }

// Names start with a drive where the current folder does (Windows); "c:x"
// is a name like any other elsewhere.
bool IsAbsolute(std::string_view path, bool drives) {
  // An empty path is not absolute, so Absolute turns it into the current folder itself.
  return (!path.empty() && IsFolderSeparator(path[0])) || (drives && StartsWithDrive(path));
}

SplitPath Split(std::string_view path, bool drives) {
  SplitPath split;
  if (drives && StartsWithDrive(path)) {
    // Windows takes "c:" for "C:".
    split.root = std::string(1, static_cast<char>(path[0] & ~0x20)) + ":";
    path.remove_prefix(2);
  } else if (path.size() >= 2 && IsFolderSeparator(path[0]) && IsFolderSeparator(path[1])) {
    // A network name: the server is part of the root.
    size_t end = 2;
    while (end < path.size() && !IsFolderSeparator(path[end])) ++end;
    split.root = "//" + std::string(path.substr(2, end - 2));
    path.remove_prefix(end);
  } else {
    split.root = "/";
  }
  size_t start = 0;
  // Runs once more with start at the very end, where substr still gives an empty part. Empty parts
  // are dropped, and so are those from doubled separators and from the separator after the root:
  // "/a/./b/../c.png" leaves "a" and "c.png".
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsFolderSeparator(path[end])) ++end;
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!split.parts.empty()) split.parts.pop_back();
    } else if (!part.empty() && part != ".") {
      split.parts.emplace_back(part);
    }
    start = end + 1;
  }
  return split;
}

SplitPath Absolute(const std::string& path, const std::string& currentFolder) {
  const bool drives = StartsWithDrive(currentFolder);
  return Split(IsAbsolute(path, drives) ? path : currentFolder + "/" + path, drives);
}

std::string CountText(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string ShownName(const std::string& path) { return HtmlEscaped(ShownText(path)); }

std::string LinesText(const PictureSummary& s) {
  std::string text = CountText(s.drawn, "line drawn", "lines drawn");
  // Line numbers start at 1, so 0 stands for no line to name and the bracket is left out.
  if (s.firstDrawn != 0) {
    text += s.firstDrawn == s.lastDrawn ? " (line " + std::to_string(s.firstDrawn) + ")"
                                        : " (lines " + std::to_string(s.firstDrawn) + " to " +
                                              std::to_string(s.lastDrawn) + ")";
  }
  text += " of " + CountText(s.lines, "line", "lines") + ", " + std::to_string(s.leftOut) + " left out";
  if (s.skipped > 0) text += ", " + CountText(s.skipped, "malformed line", "malformed lines") + " skipped";
  return text;
}

// Leaves body and html open; kPageTail closes them, so IndexPage has to put the sections between
// the two.
constexpr const char kPageHead[] = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Pictures of ORG files</title>
<style>
body { font-family: "DejaVu Sans", "Microsoft YaHei", sans-serif; margin: 16px; color: #1a1a1a; }
section { margin: 0 0 28px; }
h2 { font-size: 15px; margin: 0 0 4px; overflow-wrap: anywhere; }
p { margin: 0 0 6px; color: #5f6670; font-size: 13px; }
ul { margin: 0 0 6px; padding-left: 20px; font-size: 13px; color: #b34700; }
img { max-width: 100%; border: 1px solid #d5dce6; }
</style>
</head>
<body>
<h1>Pictures of ORG files</h1>
)";

// A test reads with a headless browser whether every picture loaded: with
// "?count-images" the title becomes their count, once the page is loaded.
constexpr const char kPageTail[] = R"(<script>
if (new URLSearchParams(location.search).has("count-images")) {
  window.addEventListener("load", function () {
    var loaded = 0;
    for (var i = 0; i < document.images.length; ++i) {
      if (document.images[i].naturalWidth > 0) ++loaded;
    }
    document.title = "images loaded: " + loaded + " of " + document.images.length;
  });
}
</script>
</body>
</html>
)";

}  // namespace

// Each byte is looked at once, so the '&' of a reference just written is not escaped again, and
// bytes of UTF-8 sequences pass unchanged. Both quotes are replaced because IndexPage also puts
// the result inside attribute values.
std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string PercentEncoded(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up would reach snprintf as a negative int and print
    // as eight digits; as unsigned char, 0xC3 gives "%C3".
    const unsigned char b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~' || b == '/') {
      out += c;
    } else if (IsFolderSeparator(c)) {
      out += '/';
    } else {
      // Room for '%', two digits and the terminating zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", b);
      out += hex;
    }
  }
  return out;
}

std::string LinkFromPage(const std::string& pagePath, const std::string& target, const std::string& currentFolder) {
  // A browser resolves a relative link from the page's folder, so the page's own name is taken off
  // first.
  const SplitPath page = Absolute(std::string(FolderPartOf(pagePath)), currentFolder);
  const SplitPath file = Absolute(target, currentFolder);
  std::string joined;
  // No run of "../" leads from one root to another, so different roots need a full address.
  if (page.root != file.root) {
    // "file:///C:/a/b.png", or "file://server/a/b.png".
    std::string rest;
    for (const std::string& part : file.parts) rest += "/" + part;
    const bool network = file.root.size() > 2 && file.root[0] == '/';
    return network ? "file://" + PercentEncoded(file.root.substr(2) + rest)
                   : "file:///" + file.root + PercentEncoded(rest).substr(1);
  }
  size_t common = 0;
  // Stops one short of the file's last part, so that its name stays in the link even when a folder
  // of the page's path has the same name.
  while (common < page.parts.size() && common + 1 < file.parts.size() && page.parts[common] == file.parts[common]) {
    ++common;
  }
  // One step up for each page folder that is not shared: from /w/out to /w/pics/a.png only "w" is
  // common, which gives "../pics/a.png".
  for (size_t i = common; i < page.parts.size(); ++i) joined += "../";
  for (size_t i = common; i < file.parts.size(); ++i) joined += file.parts[i] + (i + 1 < file.parts.size() ? "/" : "");
  // A ':' is encoded too: "a:b.png" cannot read as an address's scheme.
  return PercentEncoded(joined);
}

std::string IndexPage(const std::string& pagePath, const std::string& currentFolder,
                      const std::vector<IndexEntry>& entries) {
  std::string html = kPageHead;
  for (const IndexEntry& entry : entries) {
    html += "<section>\n<h2>" + ShownName(entry.orgPath) +
            (entry.partnerPath.empty() ? "" : " with " + ShownName(entry.partnerPath)) + "</h2>\n";
    // The summary counts only for a written picture; an entry without one shows its heading and
    // its messages, and no image.
    if (entry.written) html += "<p>" + HtmlEscaped(LinesText(entry.summary)) + "</p>\n";
    if (!entry.warnings.empty() || !entry.problems.empty()) {
      html += "<ul>\n";
      for (const std::string& problem : entry.problems) html += "<li>" + HtmlEscaped(ShownText(problem)) + "</li>\n";
      for (const std::string& warning : entry.warnings) {
        html += "<li>warning: " + HtmlEscaped(ShownText(warning)) + "</li>\n";
      }
      html += "</ul>\n";
    }
    if (entry.written) {
      const std::string link = HtmlEscaped(LinkFromPage(pagePath, entry.summary.picture, currentFolder));
      html += "<a href=\"" + link + "\"><img src=\"" + link + "\" alt=\"the picture of " +
              ShownName(std::string(LeafOf(entry.orgPath))) + "\"></a>\n";
    }
    html += "</section>\n";
  }
  return html + kPageTail;
}
