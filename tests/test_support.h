// Shared fixtures of the tests: temporary folders, files as byte strings, a
// front end that records what the core told it, and a runner for the built
// tessival command.
#ifndef TESSIVAL_TESTS_TEST_SUPPORT_H_
#define TESSIVAL_TESTS_TEST_SUPPORT_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/dialog_controls.h"
#include "core/front_end.h"

namespace test {

// Readies the test program's process before any test runs (called by the
// tests' main): on Windows a crash ends it with a non-zero status, where
// Wine's debugger would let it exit with 0.
void PrepareTestProcess();

// The file system's path for the UTF-8 `path`, and the UTF-8 text of a
// path: std::filesystem reads and gives narrow strings in the ANSI code
// page on Windows, which cannot spell every name.
std::filesystem::path FsPath(const std::string& path);
std::string Utf8Path(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return m_path; }
  // Path() + "/" + name
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Bytes that differ from one position to the next, none of them zero, so
// that a misplaced or stale stretch of a view shows.
std::string ViewPattern(size_t n);
// What a view of `length` bytes at `offset` of a file holding `content`
// must hold: its bytes there, zeros past its end.
std::string ExpectedView(const std::string& content, uint64_t offset, size_t length);
// The names in the folder `path`, sorted ("." and ".." left out).
std::vector<std::string> NamesIn(const std::string& path);
// Everything under the folder `path`, links not followed: each name
// (relative, '/' between parts) with what it is (IdentityOf), and for a
// regular file its last-write time and bytes. Equal snapshots before and
// after a run mean it wrote, replaced and removed nothing there.
std::map<std::string, std::string> SnapshotOf(const std::string& path);

// Writes `block` `times` over, for inputs too large to hold at once.
void WriteRepeated(const std::string& path, const std::string& block, size_t times);
// Makes a sparse file of `size` bytes (zeros), for sizes too large to write.
void MakeSparseFile(const std::string& path, uint64_t size);
// Writes `bytes` at `offset` of an existing file.
void WriteAt(const std::string& path, uint64_t offset, const std::string& bytes);

// Makes the folder `path` (its parent must be there).
void MakeFolder(const std::string& path);
// Makes a symbolic link `link` that names `target`. False where the system
// makes none: on Windows it needs a privilege or developer mode, and under
// Wine the call succeeds without making anything.
bool MakeSymlink(const std::string& target, const std::string& link);
// A kernel attribute file of Linux (/sys) that claims a whole page when
// opened but ends after its few bytes when read: an input that becomes
// shorter while it is read, every time. Null where the system shows none
// (and on Windows).
const char* FileShorterThanItsSize();
// MakeSymlink for a case's set-up that cannot go on without the link:
// throws NoSymlinks where none can be made, for the test to leave the case
// out and skip at its end, naming it.
struct NoSymlinks {};
void MakeSymlinkForCase(const std::string& target, const std::string& link);
inline constexpr const char* kNoSymlinks =
    "left out, as no symbolic links can be made here (Wine makes none, Windows needs a privilege):";
// Makes `link` a second name (a hard link) of the file `existing`.
void MakeHardLink(const std::string& existing, const std::string& link);
// Makes a named pipe; false on Windows, which has none in its file system.
bool MakeNamedPipe(const std::string& path);
// Takes every write permission from `path` (on Windows: the read-only
// attribute).
void MakeReadOnly(const std::string& path);
// What is at `path` itself (a link is not followed): "file", "folder",
// "link", "pipe", "other", or "none".
std::string KindAt(const std::string& path);

// The permission bits of the file at `path` (a link is not followed); on
// Windows, which keeps only the read-only attribute, 0444 for a read-only
// file and 0666 for another.
unsigned ModeOf(const std::string& path);
// Sets them; on Windows only whether the owner may write counts.
void SetMode(const std::string& path, unsigned mode);
// What a created file's mode is: 0666 less the umask (0666 on Windows).
unsigned CreatedMode();
// `mode` as the system keeps it: itself, or on Windows 0444 or 0666.
unsigned ModeAsKept(unsigned mode);
// A file's last-write time in seconds since 1970, and setting it (the
// last access too).
int64_t ModifiedTime(const std::string& path);
void SetModifiedTime(const std::string& path, int64_t seconds);

// Shortens the file at `path` to `size` bytes, as another program would.
// False where the system refuses: Windows lets nobody shorten a file that
// another handle holds without write sharing, or has mapped.
bool ShortenFile(const std::string& path, uint64_t size);
inline constexpr const char* kNoShortening =
    "Windows lets no other program shorten a file while it is held open without write sharing or mapped";

// What tells the thing at `path` (a link is not followed) from any other,
// with its permissions: the same text afterwards means it was left in
// place, unchanged in kind and modes. Empty when nothing is there.
std::string IdentityOf(const std::string& path);

// Makes the cabinet `cabinet` of the files `names` in the folder `folder`
// with gcab (`flags`: "" stored, "-z" MSZIP), as a real tool makes one.
// Where the variable TESSIVAL_GCAB_CABINETS names a folder, the cabinet is
// kept there too, named by what went into it. Windows has no gcab: there
// the cabinet is taken from that folder, where a Linux run of the same test
// left it (harness/windows_tests.sh runs one first); false when it is not
// there.
bool MakeGcabCabinet(const std::string& folder, const std::string& cabinet, const std::string& flags,
                     const std::vector<std::string>& names);
inline constexpr const char* kNoGcabCabinet =
    "no gcab on Windows, and no cabinet of a Linux run in TESSIVAL_GCAB_CABINETS";

// Little-endian integers as byte strings.
std::string U16(uint32_t value);
std::string U32(uint32_t value);

// Pulse records (512 bytes): a tag word, then the kind's contents.
std::string Pl1Record(uint32_t tag, const std::string& contents);
std::string Pl1Sample(uint32_t raw);  // tag 0, raw value at bytes 4-5
std::string Pl1Sentence(const std::string& text);
std::string Pl1ZeroRecord();
// A pulse record file of about `bytes` bytes, samples and sentences by
// turns: large enough inputs keep a run busy long after it has shown, by a
// temporary, where it is.
void WriteLargePl1(const std::string& path, uint64_t bytes);

// The two-sentence pulse record file that the converters' tests share: a
// sample before the first sentence (dropped), two samples between the
// sentences, one after the last (never written), and its ORG lines.
std::string Pl1TwoSentenceFile();
// A pulse record file of `sentences` sentences, each with two samples
// before it: an ORG file of about 80 bytes a sentence.
std::string Pl1ManySentences(int sentences);
extern const std::string kTwoSentenceOrgLine1;
extern const std::string kTwoSentenceOrgLine2;

// Records every call the core makes; also the dialog's controls, for a
// driver given them.
class RecordingFrontEnd : public IFrontEnd, public IDialogControls {
 public:
  void RefreshControls(const ControlState& state) override { refreshes.push_back(state); }
  void ShowSystemError(const std::string& path, ReasonCode code, const std::string& text) override {
    systemErrors.push_back(path + ": " + text);
    codes.push_back(code);
  }
  void ReportProblem(const std::string& path, ReasonCode code, const std::string& message) override {
    problems.push_back(path + ": " + message);
    codes.push_back(code);
  }
  void EntryDropped(const std::string& dropped, const std::string& kept) override {
    dropped_.push_back(dropped + " < " + kept);
  }
  void EntryFinished(size_t, const std::string& row, EntryOutcome outcome) override {
    finished.push_back(row);
    outcomes.push_back(outcome);
  }
  void OutputWritten(const std::string& path, uint64_t bytes, uint64_t lines, uint64_t samples) override {
    outputs.push_back(path + ": " + std::to_string(bytes) + " bytes, " + std::to_string(lines) + " lines, " +
                      std::to_string(samples) + " samples");
  }

  std::vector<ControlState> refreshes;
  std::vector<std::string> systemErrors;
  std::vector<std::string> problems;
  // The codes of the system errors and problems, in the order told.
  std::vector<ReasonCode> codes;
  std::vector<std::string> dropped_;
  std::vector<std::string> finished;
  std::vector<EntryOutcome> outcomes;
  std::vector<std::string> outputs;  // "PATH: N bytes, N lines, N samples"
};

// Calls `action` with the input's path at the first progress report of each
// input (nothing done yet, its outputs open): the moment another program, or
// a failing front end, gets in the conversion's way.
class ActingFrontEnd : public RecordingFrontEnd {
 public:
  explicit ActingFrontEnd(std::function<void(const std::string& path)> action) : m_action(std::move(action)) {}
  void Progress(const std::string& path, uint64_t done, uint64_t) override {
    if (done == 0) m_action(path);
  }

 private:
  std::function<void(const std::string&)> m_action;
};

// Whether the program runs on Windows: the cases that need what it lacks
// (fork, signals, POSIX modes, /dev/full...) skip there, saying why.
#ifdef _WIN32
inline constexpr bool kOnWindows = true;
#else
inline constexpr bool kOnWindows = false;
#endif

// Why the cases that need them skip on Windows.
inline constexpr const char* kNoFileSizeLimit =
    "needs a file size limit (setrlimit, ulimit -f), which Windows lacks";
inline constexpr const char* kNoAddressSpaceLimit =
    "needs a child process with an address space limit (fork, setrlimit), which Windows lacks";
inline constexpr const char* kNoSignals = "needs POSIX signals, which Windows lacks";

// What the command puts between a folder and a name it joins to it (the
// output folder and an ORG file's name, a cabinet's folder and a stored
// file's): '\' on Windows, as its users write paths; '/' elsewhere.
inline constexpr const char* kJoin = kOnWindows ? "\\" : "/";

// The name the command calls itself by in its messages ("Try 'NAME
// --help'"): its file's name less ".exe".
inline constexpr const char* kCommandName = kOnWindows ? "tessival-cli" : "tessival";

// The system's own text for a cause, as the product passes it on: glibc's
// on POSIX; on Windows FormatMessage's for the error the system reports
// then, in the language of its locale (asked of the system where Wine and
// Windows differ).
enum class Cause {
  kNoSuchFile,    // ENOENT; ERROR_FILE_NOT_FOUND
  kNoSuchFolder,  // ENOENT; what the system says of a file in a missing folder
                  // (ERROR_PATH_NOT_FOUND, but ERROR_FILE_NOT_FOUND under Wine)
  kEmptyName,     // ENOENT; ERROR_PATH_NOT_FOUND
  kIsAFolder,     // EISDIR; ERROR_ACCESS_DENIED (creating or replacing a folder)
  kNotAFolder,    // ENOTDIR; ERROR_DIRECTORY
  kHeldOpen,      // Windows only: ERROR_SHARING_VIOLATION (an open handle's sharing
                  // keeps the file from being opened so); "" on POSIX, whose opens
                  // are never refused for that
  kWildcardName,  // Windows only: ERROR_INVALID_NAME (a name holding '*' or '?',
                  // which no Windows name holds); "" on POSIX, where one may
};
std::string SystemText(Cause cause);

// Runs `work` in a forked child process and returns the text it returned,
// so that limits it sets on the process stay in the child. The child's
// test assertions are not seen: `work` returns what is to be checked. An
// exception, or a child that did not end normally, comes back as text that
// says so. Windows has no fork: `work` runs in the test process there.
std::string InChildProcess(const std::function<std::string()>& work);

// Sends `signal` to this whole process, as kill(1) or a terminal would, and
// waits for it to end the process: the interrupt clean-up takes it on a
// thread of its own, so the caller must not go on meanwhile. POSIX only.
[[noreturn]] void InterruptThisProcess(int signal);

// For a child that sends itself a console control event (Windows): the
// interrupt clean-up's handler ends the process, on the thread the system
// starts for the event, while the child waits. CatchConsoleEventsPassedOn,
// called before the clean-up is installed, registers a handler of the
// test's own, which the system calls after the clean-up's, and so only for
// an event the clean-up passed on; WaitForConsoleEventPassedOn returns once
// it was called. Windows only.
bool CatchConsoleEventsPassedOn();
void WaitForConsoleEventPassedOn();

// Lowers the size a file may be written to, for a child process: a write
// past it fails with EFBIG (the signal it would raise is ignored). False on
// Windows, which has no such limit.
bool LimitFileSize(uint64_t bytes);

// Limits the address space of the process, for a child process: what it
// uses now plus `room` bytes. Allocations and mappings beyond it fail.
// False on Windows, which has no such limit for a process.
bool LimitAddressSpace(uint64_t room);

// The build runs under AddressSanitizer, which reserves terabytes of
// address space for itself: a limit on the address space cannot be set
// usefully there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

// CommandResult::status of what StartedProgram::Wait returned.
int ExitStatusOf(int waitStatus);

struct CommandResult {
  // exit status, or -1 when it did not exit normally (killed by a signal;
  // on Windows, ended by an exception)
  int status = -1;
  std::string out;
  std::string err;
};

// A program started in the folder `cwd`, stdin closed, stdout and stderr
// captured, with SIGINT, SIGTERM and SIGHUP at their default actions
// whatever the test's own are. Killed and waited for if it still runs when
// the object goes. On Windows the program is a Windows program, given its
// arguments on a command line that its C runtime splits back into them.
class StartedProgram {
 public:
  // `out` >= 0: an open descriptor to be the program's stdout, which is not
  // captured then (Out() is empty). On Windows a C runtime descriptor.
  // `input`: the file to be its stdin ("": none, stdin closed).
  StartedProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                 int out = -1, const std::string& input = "");
  // Started with `arguments` after the program's name on its command line
  // as they stand, quotes and all, as a user types them in cmd: the program
  // splits them (and expands their wildcards) itself. Windows only.
  struct Typed {
    std::string arguments;
  };
  StartedProgram(const Typed& typed, const std::string& program, const std::string& cwd);
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // Sends `signal` to the program (if it has not been waited for yet).
  // POSIX only.
  void Signal(int signal);
  // True once the program has ended; does not wait.
  bool HasEnded();
  // Its process id (POSIX).
  int Pid() const { return m_pid; }
  // Waits for the end; returns the wait status (WIFEXITED, WTERMSIG...); on
  // Windows the exit code.
  int Wait();
  // What it wrote to stdout and stderr. On Windows its lines end in CR LF,
  // given here as LF alone (a bare LF shows as "<LF without CR>").
  std::string Out() const;
  std::string Err() const;

 private:
  TempDir m_capture;
  // Windows: starts the program with the whole `commandLine`.
  void Start(const std::wstring& commandLine, const std::string& cwd, int out, const std::string& input);

  int m_pid = -1;
  void* m_process = nullptr;  // Windows: the process's handle
  bool m_ended = false;
  int m_status = 0;
  bool m_bOutCaptured;
};

// True when `name` is that of a temporary of the output `outputName`:
// "." + outputName + ".tessival-" + six letters or digits.
bool IsTemporaryOf(const std::string& name, const std::string& outputName);

// The names in the folder `path` that hold ".tessival-", sorted: the
// temporaries of any output, and whatever else merely looks like one.
std::vector<std::string> TemporariesIn(const std::string& path);

// Holds the existing file `path` open while this lives, as a run of
// tessival holds each temporary it is writing: POSIX with the advisory lock
// (flock), Windows with a handle that writes and lets others only read and
// remove it. Throws std::runtime_error when the file cannot be held.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  intptr_t m_handle = -1;
};

// Holds a program started while this lives (through two pipes it
// inherits). Made with no names, at the first temporary the program
// makes, between making it and arming it for the interrupt clean-up, with
// the clean-up's lock held (TESSIVAL_TEST_PAUSE_AT_TEMPORARY). Made with
// output names, once a temporary of each of them is armed, on the thread
// that armed the last, which then holds no lock: an interrupt meanwhile
// removes them and ends the program (TESSIVAL_TEST_PAUSE_AFTER_ARMING).
// POSIX only.
class TemporaryPause {
 public:
  TemporaryPause();
  explicit TemporaryPause(const std::vector<std::string>& outputNames);
  // Between the two renames of a DBT file's ORG files, with the clean-up's
  // lock held (TESSIVAL_TEST_PAUSE_BETWEEN_RENAMES); InterruptReached as
  // for a pause made with no names.
  struct BetweenRenames {};
  explicit TemporaryPause(BetweenRenames);
  // Lets a program still held go on, and closes the pipes.
  ~TemporaryPause();
  TemporaryPause(const TemporaryPause&) = delete;
  TemporaryPause& operator=(const TemporaryPause&) = delete;

  // Waits until the program holds there. False when it ended first.
  bool Reached();
  // Made with no names: waits, once the program holds there, until an
  // interrupt sent to it has reached the clean-up (which then waits for
  // the lock the held thread keeps). False when it ended first.
  bool InterruptReached();
  // Lets it go on.
  void Release();
  // The outputs whose temporaries it waits for.
  const std::vector<std::string>& OutputNames() const { return m_outputNames; }

 private:
  void Open(const char* variable, const std::string& names);

  std::vector<std::string> m_outputNames;
  const char* m_variable = nullptr;
  int m_reached[2] = {-1, -1};  // the program writes, the test reads
  int m_release[2] = {-1, -1};  // the test writes, the program reads
};

// Waits until `program`, started while `pause` (made with output names)
// lives, holds there, and checks that a temporary of each of those outputs
// is in the folder `folder` then. Fails, saying why, when the program ended
// first or a temporary is elsewhere. POSIX only.
::testing::AssertionResult WaitForTemporaries(StartedProgram& program, TemporaryPause& pause,
                                              const std::string& folder);

// WaitForTemporaries, then sends `signal` to the program, held there, and
// waits for its end. Fails, saying why, when it did not end by that signal.
// POSIX only.
::testing::AssertionResult InterruptAtTemporaries(StartedProgram& program, TemporaryPause& pause,
                                                  const std::string& folder, int signal);

// With `pause` made with no names (or between renames): waits until
// `program` holds there, sends it `signal`, waits until the interrupt has
// reached the clean-up (which then waits for the held thread's lock), lets
// the program go on, and waits for its end. Fails, saying why, when it
// ended early or not by that signal. POSIX only.
::testing::AssertionResult InterruptWhileHeld(StartedProgram& program, TemporaryPause& pause, int signal);

// Waits for `program`'s end; fails, saying why, unless `signal` ended it.
// POSIX only.
::testing::AssertionResult EndedBySignal(StartedProgram& program, int signal);

// The signals each thread of the running `program` blocks (its mask, bit
// N-1 for signal N), thread by thread, with the thread's name. A thread
// waiting in sigwait shows the signals it waits for unblocked. Linux only.
struct ThreadMask {
  std::string name;
  uint64_t blocked = 0;
};
std::vector<ThreadMask> BlockedSignalsOfEachThread(StartedProgram& program);

// Runs `program` with `args` in the folder `cwd` to its end.
CommandResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd);

// Runs `program` with `typed` after its name as a user types it in a
// console: on Windows as its command line, which the program splits (and
// whose wildcards it expands) itself; on POSIX through sh, which does both
// for it.
CommandResult RunProgramAsTyped(const std::string& program, const std::string& typed, const std::string& cwd);

// The same with the file `input` as its stdin.
CommandResult RunProgramWithInput(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& cwd, const std::string& input);

// The same with the open descriptor `out` as its stdout (a full device, a
// pipe nobody reads), which is not captured then; `out` stays open.
CommandResult RunProgramWithStdout(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& cwd, int out);

#ifdef TESSIVAL_BINARY
// Runs the built tessival command (known to the command's tests only).
inline CommandResult RunTessival(const std::vector<std::string>& args, const std::string& cwd) {
  return RunProgram(TESSIVAL_BINARY, args, cwd);
}

// Runs it with every file it writes limited to `kibibytes` KiB (the shell's
// `ulimit -f`): a write past that fails, as on a full disk. POSIX only.
inline CommandResult RunTessivalWithFileSizeLimit(uint64_t kibibytes, const std::vector<std::string>& args,
                                                  const std::string& cwd) {
  std::vector<std::string> shellArgs{"-c", "ulimit -f " + std::to_string(kibibytes) + " && exec \"$0\" \"$@\"",
                                     TESSIVAL_BINARY};
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  return RunProgram("/bin/bash", shellArgs, cwd);
}

inline CommandResult RunTessivalAsTyped(const std::string& typed, const std::string& cwd) {
  return RunProgramAsTyped(TESSIVAL_BINARY, typed, cwd);
}

inline CommandResult RunTessivalWithStdout(const std::vector<std::string>& args, const std::string& cwd, int out) {
  return RunProgramWithStdout(TESSIVAL_BINARY, args, cwd, out);
}
#endif

}  // namespace test

#endif  // TESSIVAL_TESTS_TEST_SUPPORT_H_
