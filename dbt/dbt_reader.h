// Placeholder until the DBT reader lands.
#ifndef TESSIVAL_DBT_DBT_READER_H_
#define TESSIVAL_DBT_DBT_READER_H_
class CDbtReader {};
#endif  // TESSIVAL_DBT_DBT_READER_H_
