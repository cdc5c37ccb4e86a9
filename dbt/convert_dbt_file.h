// The DBT conversion driver: one .dbt input into <base>_H.org and <base>_L.org.
#ifndef TESSIVAL_DBT_CONVERT_DBT_FILE_H_
#define TESSIVAL_DBT_CONVERT_DBT_FILE_H_

#include <string>

class CBatchDriver;

void ConvertDbtFile(CBatchDriver& dlg, std::string& entry);

#endif  // TESSIVAL_DBT_CONVERT_DBT_FILE_H_
