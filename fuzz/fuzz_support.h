// Shared by the fuzz targets: each input becomes a file in a fresh folder of
// its own and goes through one batch, as a user's file would. A conversion
// or extraction must leave its input as it was and write nothing outside
// that folder; a breach aborts, so that libFuzzer reports the input.
#ifndef TESSIVAL_FUZZ_FUZZ_SUPPORT_H_
#define TESSIVAL_FUZZ_FUZZ_SUPPORT_H_

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "core/front_end.h"

namespace fuzz {

class QuietFrontEnd : public IFrontEnd {
 public:
  void ShowSystemError(const std::string&, ReasonCode, const std::string&) override {}
  void ReportProblem(const std::string&, ReasonCode, const std::string&) override {}
};

// The names in `folder`, "." and ".." left out, sorted.
inline std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) abort();
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// This process's own folder, made once, that holds the inputs' folders (one
// at a time) and nothing else; removed at exit.
inline const std::string& ParentFolder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessival-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) abort();
    return pattern;
  }();
  static const bool removedAtExit = std::atexit([] { ::rmdir(ParentFolder().c_str()); }) == 0;
  (void)removedAtExit;
  return folder;
}

// A fresh folder for one input. When it goes, the parent must hold nothing
// but it (an extraction that reached out of it, through "..", say, would
// show there), and after its removal nothing at all. Every input's folder
// has the same name: names that differ would reach the fuzzer's table of
// compared bytes and make a fixed-seed run differ from the last.
class InputFolder {
 public:
  InputFolder() : m_path(ParentFolder() + "/" + kName) {
    if (::mkdir(m_path.c_str(), 0755) != 0) abort();
  }
  ~InputFolder() {
    if (Listing(ParentFolder()) != std::vector<std::string>{kName}) abort();
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
    if (ec || !Listing(ParentFolder()).empty()) abort();
  }
  InputFolder(const InputFolder&) = delete;
  InputFolder& operator=(const InputFolder&) = delete;

  // Path of `name` inside the folder.
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  static constexpr const char kName[] = "input";
  const std::string m_path;
};

inline void WriteWhole(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) abort();
  if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) abort();
  ::close(fd);
}

inline std::string ReadWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) abort();
  struct stat st;
  if (::fstat(fd, &st) != 0) abort();
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  if (!bytes.empty() && ::read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) abort();
  ::close(fd);
  return bytes;
}

// Writes `bytes` as the file `name` in `folder` and converts it in one
// batch; the file must still hold `bytes` afterwards.
inline void ConvertAsFile(const InputFolder& folder, const std::string& name, const std::string& bytes) {
  const std::string path = folder / name;
  WriteWhole(path, bytes);
  QuietFrontEnd frontEnd;
  CBatchDriver driver(frontEnd);
  driver.ImportPaths({path});
  driver.ConvertAll();
  if (ReadWhole(path) != bytes) abort();
}

}  // namespace fuzz

#endif  // TESSIVAL_FUZZ_FUZZ_SUPPORT_H_
