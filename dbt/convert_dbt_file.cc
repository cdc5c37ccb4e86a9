#include "dbt/convert_dbt_file.h"

#include "batch/batch_driver.h"

void ConvertDbtFile(CBatchDriver& dlg, std::string& entry) {
  dlg.FrontEnd().ReportProblem(entry, "DBT input is not supported yet");
}
