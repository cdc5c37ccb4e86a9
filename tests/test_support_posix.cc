// The POSIX half of the tests' support: temporary folders, child
// processes, limits and programs started.
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/test_support.h"

// Starts programs under test on POSIX and watches them from outside, beside helpers that make,
// change and identify files. A StartedProgram is spawned with its error output, and usually its
// standard output, sent to files; its wait status is collected once and then kept. A
// TemporaryPause must be built before the program starts, because it hands over two pipe ends by
// number in an environment variable. The program reports on one pipe, and Release writes to the
// other. The assertion helpers join the two: they wait for the report, send a signal and check how
// the program ended.
extern char** environ;

namespace test {

void PrepareTestProcess() {}

// Exit statuses run from 0 to 255, so -1 can only mean that the program ended some other way, for
// instance by a signal.
int ExitStatusOf(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1; }

// Returns the first regular file whose stat size is larger than what a read yields, such as 4
// bytes "0-7\n" from a file said to hold 4096. The result is nullptr when no candidate fits, so
// callers need a way to go on without one.
const char* FileShorterThanItsSize() {
  for (const char* path : {"/sys/devices/system/cpu/online", "/sys/devices/system/cpu/possible",
                           "/sys/kernel/mm/transparent_hugepage/enabled"}) {
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    try {
      const std::string bytes = ReadFile(path);
      if (!bytes.empty() && bytes.size() < static_cast<size_t>(st.st_size)) return path;
    } catch (const std::exception&) {
    }
  }
  return nullptr;
}

bool MakeSymlink(const std::string& target, const std::string& link) {
  // The target is stored as plain text and is not looked up, so a dangling link is made without
  // complaint; a link name already taken throws.
  if (::symlink(target.c_str(), link.c_str()) != 0) throw std::runtime_error("cannot make the link " + link);
  return true;
}

// Describes the entry itself, not what a link points to. Device and inode change when the file is
// replaced by another, and the mode part changes with its permissions or type. An entry that
// cannot be examined gives an empty string.
std::string IdentityOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return "";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + " mode " + std::to_string(st.st_mode);
}

unsigned ModeOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100644
  // becomes 0644.
  return st.st_mode & 07777;
}

void SetMode(const std::string& path, unsigned mode) {
  if (::chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot chmod " + path);
}

unsigned CreatedMode() {
  // The mask can only be read by setting it, so it is set to 0 and put back at once. It belongs to
  // the whole process, so no other thread should be creating files at that moment.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With the common mask 022 this is 0666 & ~022 = 0644.
  return 0666 & ~mask;
}

unsigned ModeAsKept(unsigned mode) { return mode; }

int64_t ModifiedTime(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  return st.st_mtime;
}

void SetModifiedTime(const std::string& path, int64_t seconds) {
  // The first entry is the access time and the second the modification time. Both get whole
  // seconds, which ModifiedTime gives back unchanged for a regular file.
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("cannot set times of " + path);
}

std::string SystemText(Cause cause) {
  switch (cause) {
    // These three share a text because POSIX reports ENOENT for each of them, the empty name
    // included.
    case Cause::kNoSuchFile:
    case Cause::kNoSuchFolder:
    case Cause::kEmptyName:
      return "No such file or directory";
    case Cause::kIsAFolder:
      return "Is a directory";
    case Cause::kNotAFolder:
      return "Not a directory";
    // Neither cause is an error on POSIX: a file open elsewhere can still be opened, and * is an
    // ordinary character in a name.
    case Cause::kHeldOpen:
    case Cause::kWildcardName:
      return "";
  }
  return "";
}

// Sets the size exactly, so a size beyond the present end would lengthen the file with zero bytes.
bool ShortenFile(const std::string& path, uint64_t size) {
  return ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

bool MakeNamedPipe(const std::string& path) {
  if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("cannot make the pipe " + path);
  return true;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessival-test-XXXXXX";
  // mkdtemp writes the chosen letters over the six X in place, so the pattern has to be a writable
  // string and holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

// Runs the work in a fork, so that limits or signal settings it changes die with the child. Only
// the returned text comes back, through a pipe.
std::string InChildProcess(const std::function<std::string()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(fds[0]);
    std::string text;
    // Nothing may be thrown past this point: the child would unwind into its copy of the test's
    // frames and go on running tests.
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
  // The pipe is drained before waitpid. A child with more text than the pipe holds would block in
  // write, and waiting for it first would never finish. The loop sees the end only because the
  // parent closed its own writing end above.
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

void InterruptThisProcess(int signal) {
  ::kill(::getpid(), signal);
  // The signal stays blocked here: pause never returns, and the clean-up
  // ends the process.
  for (;;) ::pause();
}

bool LimitFileSize(uint64_t bytes) {
  struct rlimit limit;
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
  if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  limit.rlim_cur = bytes;
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

StartedProgram::StartedProgram(const Typed&, const std::string&, const std::string&) : m_bOutCaptured(true) {
  throw std::logic_error("StartedProgram: a typed command line is Windows' own; sh splits it here");
}

void StartedProgram::Start(const std::wstring&, const std::string&, int, const std::string&) {
  throw std::logic_error("StartedProgram::Start: Windows only");
}

StartedProgram::StartedProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::string& cwd, int out, const std::string& input)
    : m_bOutCaptured(out < 0) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // The pointers lead into argv's strings, so they are taken only once argv is complete; adding to
  // it later could move them.
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order they are added. The input is opened before
  // the change of folder, so a relative input path counts from the test's folder and not from cwd.
  posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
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
  // Ignored signals stay ignored across exec. Resetting these three lets a signal sent by Signal
  // act on the program even when the test run itself was started with them ignored.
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
  // Once the program is reaped its process id may be given to another process, so nothing is sent
  // after m_ended is set.
  if (!m_ended) ::kill(m_pid, signal);
}

bool StartedProgram::HasEnded() {
  if (!m_ended && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_ended = true;
  return m_ended;
}

int StartedProgram::Wait() {
  while (!m_ended) {
    // An interrupted wait is repeated; any other failure ends the loop, so it cannot spin. The
    // result is the raw wait status, which ExitStatusOf decodes.
    if (::waitpid(m_pid, &m_status, 0) == m_pid || errno != EINTR) m_ended = true;
  }
  return m_status;
}

std::string StartedProgram::Out() const { return m_bOutCaptured ? ReadFile(m_capture / "stdout") : std::string(); }

std::string StartedProgram::Err() const { return ReadFile(m_capture / "stderr"); }

namespace {

constexpr const char* kPauseVariable = "TESSIVAL_TEST_PAUSE_AT_TEMPORARY";
constexpr const char* kAfterArmingVariable = "TESSIVAL_TEST_PAUSE_AFTER_ARMING";
constexpr const char* kBetweenRenamesVariable = "TESSIVAL_TEST_PAUSE_BETWEEN_RENAMES";

// The value of the hexadecimal signal set on the line `field` of a status
// file of /proc; false when there is none.
bool SignalSetIn(const std::string& statusFile, const std::string& field, uint64_t& set) {
  std::ifstream in(statusFile);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) {
      // The text after the field is read as hexadecimal, where bit n-1 stands for signal n:
      // 0000000000004002 has bits 1 and 14 set, so signals 2 and 15, SIGINT and SIGTERM.
      set = std::stoull(line.substr(field.size()), nullptr, 16);
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<ThreadMask> BlockedSignalsOfEachThread(StartedProgram& program) {
  std::vector<ThreadMask> masks;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(program.Pid()) + "/task";
  // With the error code passed, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& thread : std::filesystem::directory_iterator(tasks, error)) {
    uint64_t blocked = 0;
    if (!SignalSetIn(thread.path() / "status", "SigBlk:", blocked)) continue;
    std::string name = ReadFile(thread.path() / "comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    masks.push_back({name, blocked});
  }
  return masks;
}

HeldFile::HeldFile(const std::string& path) {
  // The lock belongs to the open file, so a started program that inherited the descriptor would
  // keep it alive past the destructor; O_CLOEXEC prevents that. LOCK_NB makes a lock held
  // elsewhere a failure instead of a wait.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot hold " + path);
  }
  m_handle = fd;
}

HeldFile::~HeldFile() { ::close(static_cast<int>(m_handle)); }

TemporaryPause::TemporaryPause() { Open(kPauseVariable, ""); }

TemporaryPause::TemporaryPause(BetweenRenames) { Open(kBetweenRenamesVariable, ""); }

TemporaryPause::TemporaryPause(const std::vector<std::string>& outputNames) : m_outputNames(outputNames) {
  std::string names;
  // A slash cannot occur in a file name, so it separates the names without doubt: a and b become
  // "a/b".
  for (const std::string& name : outputNames) names += (names.empty() ? "" : "/") + name;
  Open(kAfterArmingVariable, names);
}

void TemporaryPause::Open(const char* variable, const std::string& names) {
  // The program's ends are inherited; the test's own are not.
  if (::pipe(m_reached) != 0 || ::pipe(m_release) != 0) throw std::runtime_error("cannot make the pause's pipes");
  ::fcntl(m_reached[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(m_release[1], F_SETFD, FD_CLOEXEC);
  // A program that ended makes the release a write to a closed pipe: a
  // failed write here, not the end of the test.
  ::signal(SIGPIPE, SIG_IGN);
  // With writing end 4 and reading end 5 the value is "4,5", or "4,5,a/b" with names.
  std::string value = std::to_string(m_reached[1]) + "," + std::to_string(m_release[0]);
  if (!names.empty()) value += "," + names;
  m_variable = variable;
  ::setenv(variable, value.c_str(), 1);
}

TemporaryPause::~TemporaryPause() {
  ::unsetenv(m_variable);
  for (int fd : {m_reached[0], m_reached[1], m_release[0], m_release[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

// Call this after the program has started, since it closes the ends the program inherits. False
// means the pipe closed without a byte.
bool TemporaryPause::Reached() {
  // Only the program holds a writing end now: its end closes the pipe. A
  // program started later is not handed the closed descriptors' numbers.
  ::unsetenv(m_variable);
  if (m_reached[1] >= 0) ::close(m_reached[1]);
  if (m_release[0] >= 0) ::close(m_release[0]);
  m_reached[1] = m_release[0] = -1;
  char byte;
  for (;;) {
    const ssize_t got = ::read(m_reached[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    return got == 1;
  }
}

// Waits for the next byte on the same pipe. It relies on Reached having closed the test's own
// writing end; otherwise a program that ended would leave this read waiting forever.
bool TemporaryPause::InterruptReached() {
  char byte;
  for (;;) {
    const ssize_t got = ::read(m_reached[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    return got == 1;
  }
}

void TemporaryPause::Release() {
  const char byte = 0;
  while (::write(m_release[1], &byte, 1) < 0 && errno == EINTR) {
  }
}

::testing::AssertionResult WaitForTemporaries(StartedProgram& program, TemporaryPause& pause,
                                              const std::string& folder) {
  if (!pause.Reached()) {
    return ::testing::AssertionFailure() << "the run ended before its temporaries were armed: " << program.Err();
  }
  const std::vector<std::string> names = NamesIn(folder);
  // Each output named to the pause needs at least one temporary in the folder; a pause built
  // without names passes this loop unchecked.
  for (const std::string& output : pause.OutputNames()) {
    if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return IsTemporaryOf(n, output); })) {
      return ::testing::AssertionFailure() << "no temporary of " << output << " in " << folder;
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult InterruptAtTemporaries(StartedProgram& program, TemporaryPause& pause,
                                                  const std::string& folder, int signal) {
  const ::testing::AssertionResult reached = WaitForTemporaries(program, pause, folder);
  if (!reached) return reached;
  program.Signal(signal);
  return EndedBySignal(program, signal);
}

::testing::AssertionResult InterruptWhileHeld(StartedProgram& program, TemporaryPause& pause, int signal) {
  if (!pause.Reached()) return ::testing::AssertionFailure() << "the run ended before it was held: " << program.Err();
  program.Signal(signal);
  // The release waits for this second byte, so the program is let go only after it has reported
  // the interrupt.
  if (!pause.InterruptReached()) {
    return ::testing::AssertionFailure() << "the interrupt never reached the clean-up: " << program.Err();
  }
  pause.Release();
  return EndedBySignal(program, signal);
}

::testing::AssertionResult EndedBySignal(StartedProgram& program, int signal) {
  const int status = program.Wait();
  // The signal itself must have ended the program: one that catches SIGINT and exits with 130
  // fails here.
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
  // The room is added to what the process already maps: 50000 pages of 4096 bytes plus 64 MiB make
  // a limit of 271908864 bytes.
  limit.rlim_cur = pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) + room;
  return ::setrlimit(RLIMIT_AS, &limit) == 0;
}


}  // namespace test
