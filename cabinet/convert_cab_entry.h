// The cabinet branch of the batch: extract, convert the pulse record file of
// the cabinet's base name, delete it again.
#ifndef TESSIVAL_CABINET_CONVERT_CAB_ENTRY_H_
#define TESSIVAL_CABINET_CONVERT_CAB_ENTRY_H_

#include <string>

class CBatchDriver;

void ConvertCabEntry(std::string& entry, CBatchDriver& dlg);

#endif  // TESSIVAL_CABINET_CONVERT_CAB_ENTRY_H_
