#include "tests/test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessival-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files and folders made by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(m_path, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string bytes;
  // Room for the whole file at once: the large inputs are read back too.
  // The file is read to its end all the same, whatever its size said.
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec) bytes.reserve(size);
  constexpr size_t kPieceBytes = 1 << 16;
  char piece[kPieceBytes];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) bytes.append(piece, static_cast<size_t>(in.gcount()));
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> NamesIn(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void WriteRepeated(const std::string& path, const std::string& block, size_t times) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (size_t i = 0; i < times && out; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void MakeSparseFile(const std::string& path, uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) throw std::runtime_error("cannot size " + path);
  ::close(fd);
}

void WriteAt(const std::string& path, uint64_t offset, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  if (fd < 0 || ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) !=
                    static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("cannot write into " + path);
  }
  ::close(fd);
}

std::string U16(uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }

std::string Pl1Record(uint32_t tag, const std::string& contents) {
  std::string record = U32(tag) + contents;
  record.resize(512, '\0');
  return record;
}

std::string Pl1Sample(uint32_t raw) { return Pl1Record(0, U16(raw)); }

std::string Pl1Sentence(const std::string& text) { return Pl1Record(0x81000000, text); }

std::string Pl1ZeroRecord() { return std::string(512, '\0'); }

std::string Pl1ManySentences(int sentences) {
  std::string records;
  for (int i = 0; i < sentences; ++i) {
    records += Pl1Sample(100 + i) + Pl1Sample(7) +
               Pl1Sentence(std::to_string(i) + ",2018-07-16 08:30:05,a,b,c,12.5,x,y,z");
  }
  return records;
}

std::string Pl1TwoSentenceFile() {
  return Pl1Sample(1000) + Pl1Sentence("17,2018-07-16 08:30:05,a,b,c,12.5,x1,y1,z1") + Pl1Sample(1234) +
         Pl1Sample(5) + Pl1Sentence("18,2018-07-16 08:30:06,a,b,c,12.6,x2,y2,z2") + Pl1Sample(77);
}

const std::string kTwoSentenceOrgLine1 =
    "17,2018-07-16,08:30:05,,,,,x1,y1,z1,,,,,,,,,,,12.5#0,12.5,,,,,,,,,,,,,,\r\n";
const std::string kTwoSentenceOrgLine2 =
    "18,2018-07-16,08:30:06,,,,,x2,y2,z2,,,,,,,,,,,12.340*0.050#0,12.6,,,,,,,,,,,,,,\r\n";

std::string InChildProcess(const std::function<std::string()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(fds[0]);
    std::string text;
    try {
      text = work();
    } catch (const std::exception& e) {
      text = std::string("exception: ") + e.what();
    } catch (...) {
      text = "exception";
    }
    for (size_t at = 0; at < text.size();) {
      const ssize_t put = ::write(fds[1], text.data() + at, text.size() - at);
      if (put <= 0) ::_exit(1);
      at += static_cast<size_t>(put);
    }
    ::_exit(0);  // no exit handlers: they belong to the test process
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += "\n(the child process did not end normally)";
  return text;
}

bool LimitFileSize(uint64_t bytes) {
  struct rlimit limit;
  if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  limit.rlim_cur = bytes;
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

StartedProgram::StartedProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::string& cwd, int out)
    : m_bOutCaptured(out < 0) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out < 0) {
    posix_spawn_file_actions_addopen(&actions, 1, (m_capture / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out, 1);
  }
  posix_spawn_file_actions_addopen(&actions, 2, (m_capture / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid;
  const int rc = ::posix_spawn(&pid, cargv[0], &actions, &attributes, cargv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  m_pid = pid;
}

StartedProgram::~StartedProgram() {
  if (m_ended) return;
  ::kill(m_pid, SIGKILL);
  Wait();
}

void StartedProgram::Signal(int signal) {
  if (!m_ended) ::kill(m_pid, signal);
}

bool StartedProgram::HasEnded() {
  if (!m_ended && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_ended = true;
  return m_ended;
}

int StartedProgram::Wait() {
  while (!m_ended) {
    if (::waitpid(m_pid, &m_status, 0) == m_pid || errno != EINTR) m_ended = true;
  }
  return m_status;
}

std::string StartedProgram::Out() const { return m_bOutCaptured ? ReadFile(m_capture / "stdout") : std::string(); }

std::string StartedProgram::Err() const { return ReadFile(m_capture / "stderr"); }

bool IsTemporaryOf(const std::string& name, const std::string& outputName) {
  constexpr size_t kRandomLength = 6;
  const std::string front = "." + outputName + ".tessival-";
  return name.size() == front.size() + kRandomLength && name.compare(0, front.size(), front) == 0 &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(front.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::vector<std::string> TemporariesIn(const std::string& path) {
  std::vector<std::string> temporaries = NamesIn(path);
  std::erase_if(temporaries, [](const std::string& name) { return name.find(".tessival-") == std::string::npos; });
  return temporaries;
}

bool WaitForTemporaries(StartedProgram& program, const std::string& folder,
                        const std::vector<std::string>& outputNames) {
  constexpr auto kPoll = std::chrono::milliseconds(1);
  constexpr auto kPatience = std::chrono::minutes(1);
  const auto giveUp = std::chrono::steady_clock::now() + kPatience;
  while (!program.HasEnded() && std::chrono::steady_clock::now() < giveUp) {
    const std::vector<std::string> names = NamesIn(folder);
    const bool all = std::all_of(outputNames.begin(), outputNames.end(), [&](const std::string& output) {
      return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return IsTemporaryOf(n, output); });
    });
    if (all) return true;
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

::testing::AssertionResult InterruptAtTemporaries(StartedProgram& program, const std::string& folder,
                                                  const std::vector<std::string>& outputNames, int signal) {
  if (!WaitForTemporaries(program, folder, outputNames)) {
    return ::testing::AssertionFailure() << "the run ended before its temporaries were seen: " << program.Err();
  }
  program.Signal(signal);
  const int status = program.Wait();
  if (!WIFSIGNALED(status)) {
    return ::testing::AssertionFailure() << "the run ended before it was interrupted: " << status << " "
                                         << program.Err();
  }
  if (WTERMSIG(status) != signal) {
    return ::testing::AssertionFailure() << "the run ended by signal " << WTERMSIG(status) << ", not " << signal;
  }
  return ::testing::AssertionSuccess();
}

bool LimitAddressSpace(uint64_t room) {
  uint64_t pages = 0;
  {
    std::ifstream statm("/proc/self/statm");
    if (!(statm >> pages)) return false;
  }
  struct rlimit limit;
  if (::getrlimit(RLIMIT_AS, &limit) != 0) return false;
  limit.rlim_cur = pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) + room;
  return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

CommandResult RunProgramWithStdout(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& cwd, int out) {
  StartedProgram started(program, args, cwd, out);
  const int status = started.Wait();
  CommandResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = started.Out();
  result.err = started.Err();
  return result;
}

CommandResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
  return RunProgramWithStdout(program, args, cwd, -1);
}

}  // namespace test
