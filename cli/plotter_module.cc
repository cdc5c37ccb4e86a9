// The half of cli/plotter.h that loads the drawing module: beside the
// command (a build folder), else where it is installed, relative to the
// command (TESSIVAL_DRAWING_MODULE_INSTALLED, from the command's folder).
#include "cli/plotter.h"

#include <cstdint>

#include "platform/file_system.h"
#include "platform/loadable_module.h"
#include "plot/drawing_module.h"

struct CPlotter::State {
  platform::LoadableModule module;
  // Set only once `plotter` is, so a non-null `plotter` means that this is valid too.
  const DrawingEntry* entry = nullptr;
  OrgPlotter* plotter = nullptr;  // the module's, ended by its entry
  std::string problem;
};

CPlotter::CPlotter() : m_state(std::make_unique<State>()) {}

CPlotter::~CPlotter() {
  // The plotter is the module's to delete, so this must happen while `m_state` still holds the
  // module; the members go only after this body.
  if (m_state->plotter != nullptr) m_state->entry->deletePlotter(m_state->plotter);
}

bool CPlotter::Ready() {
  State& s = *m_state;
  // After a success, later calls do no work. After a failure, the next call tries everything
  // again.
  if (s.plotter != nullptr) return true;
  const std::string folder = platform::ProgramFolder();
  const std::string beside = folder + TESSIVAL_DRAWING_MODULE;
  const std::string installed = folder + TESSIVAL_DRAWING_MODULE_INSTALLED "/" TESSIVAL_DRAWING_MODULE;
  uint64_t size = 0;
  // Only the file's presence counts here, not its size. When neither place has the module, the
  // error names the installed path.
  const std::string& path = platform::SizeOfNamedFile(beside, size) ? beside : installed;
  if (!s.module.Load(path)) {
    s.problem = "cannot load the drawing module " + path + ": " + s.module.Error();
    return false;
  }
  const auto entryFunction = reinterpret_cast<DrawingEntryFunction>(s.module.Find(kDrawingEntryName));
  if (entryFunction == nullptr) {
    s.problem = "cannot use the drawing module " + path + ": " + s.module.Error();
    return false;
  }
  const DrawingEntry* entry = entryFunction();
  // Checked before the entry's functions are called, since both sides must agree on the C++ types
  // passed between them.
  if (std::string(entry->build) != TESSIVAL_VERSION) {
    s.problem = "cannot use the drawing module " + path + ": it belongs to version " + entry->build + ", not " +
                TESSIVAL_VERSION;
    return false;
  }
  s.plotter = entry->newPlotter();
  if (s.plotter == nullptr) {
    s.problem = "cannot draw: out of memory";
    return false;
  }
  s.entry = entry;
  return true;
}

const std::string& CPlotter::Problem() const { return m_state->problem; }

bool CPlotter::Plot(const std::string& orgPath, const PlotSettings& settings, IConversionReporter& reporter,
                    PictureSummary* summary, const std::string& partnerPath) {
  return m_state->entry->plot(*m_state->plotter, orgPath, settings, reporter, summary, partnerPath);
}
