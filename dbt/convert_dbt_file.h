// The DBT conversion driver: one .dbt input into <base>_H.org and
// <base>_L.org beside it (base: the path less its last four characters).
#ifndef TESSIVAL_DBT_CONVERT_DBT_FILE_H_
#define TESSIVAL_DBT_CONVERT_DBT_FILE_H_

#include <string>

class CBatchDriver;

// Result marks of a DBT conversion.
inline constexpr const char kMarkDbtCannotOpen[] = "转换失败_getFileAtrribute：";
inline constexpr const char kMarkDbtCannotView[] = "转换失败_createMapViewOfFile：";
inline constexpr const char kMarkDbtNoReadBuffer[] = "转换失败ReadBuffer申请内存出错：";
inline constexpr const char kMarkDbtNoPayloadBuffer[] = "转换失败orderRead申请内存出错：";

// Converts the file named by `entry` through the driver's reader and sample
// lists. The file is read as 8192-byte chunks gathered in a 16384-byte
// buffer and cut into frames; each header frame adds one line to each
// channel's file. Frames still held when the data end are decoded too; an
// incomplete frame at the very end is dropped. The sample lists carry what
// follows the last header frame over to the next DBT file.
//
// Marks the entry (and refreshes busy, no export) on success and on the
// failures that have a mark. When an output cannot be created, or would be
// the input itself, the entry keeps its text and the reason goes to the
// front end; an L file that cannot be created leaves the H file, empty. A
// CFileException from writing or closing an output passes on; the reader
// is closed either way.
void ConvertDbtFile(CBatchDriver& dlg, std::string& entry);

#endif  // TESSIVAL_DBT_CONVERT_DBT_FILE_H_
