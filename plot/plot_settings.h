// What a picture is asked to be, and the name it is written under.
#ifndef TESSIVAL_PLOT_PLOT_SETTINGS_H_
#define TESSIVAL_PLOT_PLOT_SETTINGS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/entry_text.h"
#include "core/path_parts.h"
#include "plot/picture_layout.h"

enum class PictureFormat { kPng, kSvg };

// Up the strips: each from its own least to its greatest value, or all on
// the one scale of every drawn value, so that amplitudes compare.
enum class PictureScale { kStrip, kCommon };

struct PlotSettings {
  PictureFormat format = PictureFormat::kPng;
  size_t stripLimit = kDefaultStripCount;  // 1 to kMaxStripCount
  // The first line of a range of lines to draw (from 1), stripLimit lines
  // of the file from there; 0: the first stripLimit well-formed lines.
  uint64_t firstLine = 0;
  PictureScale scale = PictureScale::kStrip;
  // The folder pictures go into, ending in a separator; empty: beside each
  // ORG file.
  std::string outputFolder;
  // Replace a symbolic link at a picture's name (the link itself).
  bool force = false;
};

// What a picture came to, for the page that shows a run's pictures.
struct PictureSummary {
  std::string picture;  // the name it is written under
  uint64_t lines = 0;   // in the file
  uint64_t drawn = 0;
  uint64_t leftOut = 0;
  uint64_t skipped = 0;
  // The lines the overview marks as drawn (from 1); 0 and 0: none.
  uint64_t firstDrawn = 0;
  uint64_t lastDrawn = 0;
};

inline constexpr std::string_view kOrgExtension = ".org";

// The channels' endings of a DBT file's two ORG files, NAME_H.org and
// NAME_L.org (the letter in either case).
inline bool EndsWithChannel(std::string_view stem, char channel) {
  return stem.size() >= 2 && stem[stem.size() - 2] == '_' && (stem.back() | 0x20) == (channel | 0x20);
}

// For --pair: the name of the other channel's ORG file, NAME_L.org for
// NAME_H.org and NAME_H.org for NAME_L.org (the letter's case and the
// extension kept); empty for any other name.
inline std::string PartnerNameOf(std::string_view orgPath) {
  if (!EndsWithIgnoringAsciiCase(orgPath, kOrgExtension)) return {};
  const std::string_view stem = orgPath.substr(0, orgPath.size() - kOrgExtension.size());
  if (!EndsWithChannel(stem, 'H') && !EndsWithChannel(stem, 'L')) return {};
  std::string partner(orgPath);
  char& letter = partner[stem.size() - 1];
  const char lower = EndsWithChannel(stem, 'H') ? 'l' : 'h';
  letter = (letter & 0x20) != 0 ? lower : static_cast<char>(lower & ~0x20);
  return partner;
}

// "NAME.png" (or ".svg") for "NAME.org" (".org" in any case), else the
// whole name with ".png" added; in the output folder when there is one.
// A pair's picture (`paired`, of NAME_H.org) is NAME.png.
// Inline: the command names pictures before it loads what draws them.
inline std::string PictureNameFor(std::string_view orgPath, const PlotSettings& settings, bool paired = false) {
  std::string_view stem = orgPath;
  if (EndsWithIgnoringAsciiCase(stem, kOrgExtension)) stem.remove_suffix(kOrgExtension.size());
  if (paired && EndsWithChannel(stem, 'H') && LeafOf(stem).size() > 2) stem.remove_suffix(2);
  const std::string_view name = settings.outputFolder.empty() ? stem : LeafOf(stem);
  return settings.outputFolder + std::string(name) + (settings.format == PictureFormat::kSvg ? ".svg" : ".png");
}

#endif  // TESSIVAL_PLOT_PLOT_SETTINGS_H_
