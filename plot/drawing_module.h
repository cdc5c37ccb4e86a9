// The drawing module: the pictures of ORG files (plot/plot_org_file.h) and
// the drawing libraries they need (cairo, Pango, libpng and some forty
// libraries those bring), built as a module of their own that the command
// loads only to draw. Loading the libraries took longer than converting a
// small file; a conversion without pictures no longer pays for it.
//
// The module exports one function, kDrawingEntryName, giving the table
// below. The command and the module come from one build, and a module from
// another build (another version) is refused by `build`: the table's types
// must be those the command was compiled with.
#ifndef TESSIVAL_PLOT_DRAWING_MODULE_H_
#define TESSIVAL_PLOT_DRAWING_MODULE_H_

#include <string>

#include "core/conversion_reporter.h"
#include "plot/plot_org_file.h"

struct DrawingEntry {
  const char* build;  // the version the module was built as
  // A plotter of the module's (null when memory ran short), ended by
  // deletePlotter; plot is OrgPlotter::Plot.
  OrgPlotter* (*newPlotter)();
  void (*deletePlotter)(OrgPlotter*);
  bool (*plot)(OrgPlotter& plotter, const std::string& orgPath, const PlotSettings& settings,
               IConversionReporter& reporter, PictureSummary* summary, const std::string& partnerPath);
};

inline constexpr char kDrawingEntryName[] = "TessivalDrawingEntry";
using DrawingEntryFunction = const DrawingEntry* (*)();

#endif  // TESSIVAL_PLOT_DRAWING_MODULE_H_
