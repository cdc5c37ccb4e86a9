// The drawing module's one export (plot/drawing_module.h).
#include "plot/drawing_module.h"

#include <new>

namespace {

// Made and deleted inside the module, so that both ends use the same allocator.
OrgPlotter* NewPlotter() { return new (std::nothrow) OrgPlotter; }

void DeletePlotter(OrgPlotter* plotter) { delete plotter; }

bool Plot(OrgPlotter& plotter, const std::string& orgPath, const PlotSettings& settings,
          IConversionReporter& reporter, PictureSummary* summary, const std::string& partnerPath) {
  return plotter.Plot(orgPath, settings, reporter, summary, partnerPath);
}

// The values follow the order of DrawingEntry's members. The table is constant and its address
// stays valid while the module is loaded.
constexpr DrawingEntry kEntry{TESSIVAL_VERSION, NewPlotter, DeletePlotter, Plot};

}  // namespace

extern "C" __attribute__((visibility("default"))) const DrawingEntry* TessivalDrawingEntry() { return &kEntry; }
