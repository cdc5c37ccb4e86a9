// Shared by the fuzz targets: each input becomes a file in a private folder
// and goes through one batch, as a user's file would.
#ifndef TESSIVAL_FUZZ_FUZZ_SUPPORT_H_
#define TESSIVAL_FUZZ_FUZZ_SUPPORT_H_

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "batch/batch_driver.h"
#include "core/front_end.h"

namespace fuzz {

class QuietFrontEnd : public IFrontEnd {
 public:
  void RefreshControls(const ControlState&) override {}
  void ShowSystemError(const std::string&, const std::string&) override {}
  void ReportProblem(const std::string&, const std::string&) override {}
};

// A folder of this process's own, made once; extractions write only there.
inline const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/tessival-fuzz-XXXXXX";
    return std::string(mkdtemp(pattern)) + "/";
  }();
  return folder;
}

// Writes the input to Folder() + name and converts it in one batch.
inline void ConvertAsFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = Folder() + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) abort();
  if (size != 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) abort();
  ::close(fd);
  QuietFrontEnd frontEnd;
  CBatchDriver driver(frontEnd);
  driver.ImportPaths({path});
  driver.ConvertAll();
}

}  // namespace fuzz

#endif  // TESSIVAL_FUZZ_FUZZ_SUPPORT_H_
