// What draws the pictures for `plot` and --plot. A build that has the
// drawing module (plot/drawing_module.h) loads it only when a picture is
// asked for (plotter_module.cc); a build that links the drawing libraries
// into the command draws with them directly (plotter_linked.cc).
#ifndef TESSIVAL_CLI_PLOTTER_H_
#define TESSIVAL_CLI_PLOTTER_H_

#include <memory>
#include <string>

#include "core/conversion_reporter.h"
#include "plot/plot_org_file.h"

class CPlotter {
 public:
  CPlotter();
  ~CPlotter();
  CPlotter(const CPlotter&) = delete;
  CPlotter& operator=(const CPlotter&) = delete;

  // Makes drawing ready (loads the module, the first time); false when it
  // cannot be, Problem() then saying why ("cannot load the drawing module
  // ...: REASON").
  bool Ready();
  const std::string& Problem() const;

  // As OrgPlotter::Plot; only once Ready.
  bool Plot(const std::string& orgPath, const PlotSettings& settings, IConversionReporter& reporter,
            PictureSummary* summary = nullptr, const std::string& partnerPath = {});

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

#endif  // TESSIVAL_CLI_PLOTTER_H_
