#include "cabinet/convert_cab_entry.h"

#include "batch/batch_driver.h"

void ConvertCabEntry(std::string& entry, CBatchDriver& dlg) {
  dlg.FrontEnd().ReportProblem(entry, "cabinet input is not supported yet");
}
