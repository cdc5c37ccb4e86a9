// The half of cli/plotter.h for a build that links the drawing libraries
// into the command.
#include "cli/plotter.h"

struct CPlotter::State {
  OrgPlotter plotter;
  std::string problem;  // never set: the plotter is always ready
};

CPlotter::CPlotter() : m_state(std::make_unique<State>()) {}
CPlotter::~CPlotter() = default;

bool CPlotter::Ready() { return true; }
const std::string& CPlotter::Problem() const { return m_state->problem; }

bool CPlotter::Plot(const std::string& orgPath, const PlotSettings& settings, IConversionReporter& reporter,
                    PictureSummary* summary, const std::string& partnerPath) {
  return m_state->plotter.Plot(orgPath, settings, reporter, summary, partnerPath);
}
