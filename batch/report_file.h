// A file a front end writes beside the batch's outputs (the command's
// report), made as an ORG file is: to a temporary beside its name, renamed
// over it once complete, so that until then (and when anything fails)
// whatever bears the name stays as it was. Its write errors are the batch's
// own (batch/batch_error.h).
#ifndef TESSIVAL_BATCH_REPORT_FILE_H_
#define TESSIVAL_BATCH_REPORT_FILE_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/leftover_temporaries.h"

namespace platform {
class CStdioFile;
}

class CReportFile {
 public:
  CReportFile();
  // A file not put in place is removed.
  ~CReportFile();
  CReportFile(const CReportFile&) = delete;
  CReportFile& operator=(const CReportFile&) = delete;

  // Makes the temporary for `path`, refusing what an ORG file's name
  // refuses (a symbolic link unless `force`: then the link itself is
  // replaced). False, with the reason worded to follow the name in a
  // message in `why`, when it was not made.
  bool Open(const std::string& path, bool force, std::string& why);
  // What Open found of the temporaries that runs which did not finish left
  // of the report (platform/leftover_temporaries.h), for the front end to
  // tell.
  const std::vector<platform::LeftoverTemporary>& Leftovers() const;

  // Writes `text` as the whole file and puts it in place. Throws
  // CBatchFileError.
  void WriteAndClose(std::string_view text);

 private:
  std::unique_ptr<platform::CStdioFile> m_file;
};

#endif  // TESSIVAL_BATCH_REPORT_FILE_H_
