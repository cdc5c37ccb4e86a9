// The Win32 half of the tests' support: temporary folders, programs started
// and a crash that ends the test program with a non-zero status.
#include <windows.h>

#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "core/path_parts.h"
#include "platform/win32_text.h"
#include "tests/test_support.h"

namespace test {

namespace {

// The status of a test program ended by an exception nobody handled: any
// non-zero one would do; this one says what happened.
constexpr UINT kCrashStatus = 3;

// Runs as the last filter for an exception nobody caught. The process is ended from inside it, so
// neither exit handlers nor static destructors run on state the crash may have damaged.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* info) {
  std::fprintf(stderr, "test program: unhandled exception 0x%08lx\n",
               static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
  // TerminateProcess does not flush the C runtime's buffers, so the message has to be pushed out
  // first.
  std::fflush(stderr);
  ::TerminateProcess(::GetCurrentProcess(), kCrashStatus);
  return EXCEPTION_EXECUTE_HANDLER;
}

// One argument as the C runtime's command line splitting reads it back:
// quoted when it holds a blank or a quote (or is empty), a quote escaped,
// and the backslashes before a quote (or the closing one) doubled.
std::wstring QuotedArgument(const std::wstring& arg) {
  // Backslashes alone need no quoting, as they are special only before a quote: C:\a\b passes
  // unchanged.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes 1 * 2 + 1 = 3, which reads back as one backslash and a
    // literal quote. Before any other character the run is written as it was.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // A run at the end stands before the closing quote, so it is doubled; a single trailing
  // backslash would otherwise escape that quote and let the argument run on into the next.
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// Opens a file with a handle that a started program can inherit. The caller owns the handle and
// closes it after the start.
HANDLE Inheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE h = ::CreateFileW(platform::WidePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  return h;
}

}  // namespace

void PrepareTestProcess() {
  // No dialog box for a crash or a missing file: the run is unattended.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  ::SetUnhandledExceptionFilter(EndOnCrash);
}

// The same answer as when the search finds nothing, so callers treat both alike.
const char* FileShorterThanItsSize() { return nullptr; }

bool MakeSymlink(const std::string& target, const std::string& link) {
  const std::wstring wideLink = platform::WidePath(link);
  std::wstring wideTarget = platform::WideFromUtf8(target);
  // Forward slashes in a link's stored target are not converted when the link is followed, so they
  // are turned round before it is made.
  for (wchar_t& c : wideTarget) {
    if (c == L'/') c = L'\\';
  }
  // A link to a folder is made as one, resolved from the link's folder.
  const bool absolute = target.find(':') != std::string::npos || (!target.empty() && IsFolderSeparator(target[0]));
  // A relative target is joined directly to the link's folder part, so link d/l with target t is
  // looked up as d/t. This path serves only the folder test; the link itself stores the target as
  // given, slashes aside.
  const std::string resolved = absolute ? target : std::string(FolderPartOf(link)) + target;
  const DWORD targetAttributes = ::GetFileAttributesW(platform::WidePath(resolved).c_str());
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  // Windows keeps file links and folder links apart. A target that does not exist yet gets a file
  // link.
  if (targetAttributes != INVALID_FILE_ATTRIBUTES && (targetAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  }
  if (!::CreateSymbolicLinkW(wideLink.c_str(), wideTarget.c_str(), flags)) return false;
  // Wine's call says it succeeded and makes nothing.
  const DWORD made = ::GetFileAttributesW(wideLink.c_str());
  return made != INVALID_FILE_ATTRIBUTES && (made & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::string IdentityOf(const std::string& path) {
  // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all, and FILE_FLAG_OPEN_REPARSE_POINT
  // opens a link itself instead of its target.
  const HANDLE h = ::CreateFileW(platform::WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL ok = ::GetFileInformationByHandle(h, &info);
  ::CloseHandle(h);
  if (!ok) return "";
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 4294967301.
  const uint64_t index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(index) + " attributes " +
         std::to_string(info.dwFileAttributes);
}

namespace {

// FILETIME counts 100 ns from 1601; Unix time seconds from 1970.
constexpr int64_t kTicksPerSecond = 10000000;
// The span is 369 years with 89 leap days, 134774 days of 86400 seconds.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

DWORD AttributesOf(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(platform::WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) throw std::runtime_error("no attributes of " + path);
  return attributes;
}

}  // namespace

// Only the read-only attribute is mapped to a mode, so 0444 and 0666 are the two possible results.
unsigned ModeOf(const std::string& path) { return AttributesOf(path) & FILE_ATTRIBUTE_READONLY ? 0444 : 0666; }

void SetMode(const std::string& path, unsigned mode) {
  DWORD attributes = AttributesOf(path) & ~FILE_ATTRIBUTE_READONLY;
  // The owner's write bit alone decides: 0600 leaves the file writable, 0555 makes it read-only.
  // The other attributes are kept.
  if ((mode & 0200) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  // An empty set has to be passed as FILE_ATTRIBUTE_NORMAL, the value that stands for no other
  // attribute.
  if (!::SetFileAttributesW(platform::WidePath(path).c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes)) {
    throw std::runtime_error("cannot set the attributes of " + path);
  }
}

unsigned CreatedMode() { return 0666; }

// Foretells what ModeOf returns after SetMode with the same mode: 0600 comes back as 0666 and 0500
// as 0444.
unsigned ModeAsKept(unsigned mode) { return mode & 0200 ? 0666 : 0444; }

int64_t ModifiedTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(platform::WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
    throw std::runtime_error("no times of " + path);
  }
  const int64_t ticks = (int64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
  // Dividing before subtracting keeps the dividend positive for dates since 1601, so a time before
  // 1970 is rounded down to its second like a later one.
  return ticks / kTicksPerSecond - kSecondsFrom1601To1970;
}

void SetModifiedTime(const std::string& path, int64_t seconds) {
  // FILE_WRITE_ATTRIBUTES alone: a read-only file's times may be set too.
  const HANDLE h = ::CreateFileW(platform::WidePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  // Unix second 1000000000 becomes (1000000000 + 11644473600) * 10000000 = 126444736000000000
  // ticks, which ModifiedTime turns back into 1000000000.
  const uint64_t ticks = static_cast<uint64_t>((seconds + kSecondsFrom1601To1970) * kTicksPerSecond);
  FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  // The null leaves the creation time as it is; access and write time get the same value.
  const BOOL ok = ::SetFileTime(h, nullptr, &time, &time);
  ::CloseHandle(h);
  if (!ok) throw std::runtime_error("cannot set times of " + path);
}

std::string SystemText(Cause cause) {
  DWORD code = ERROR_FILE_NOT_FOUND;
  switch (cause) {
    case Cause::kNoSuchFile: code = ERROR_FILE_NOT_FOUND; break;
    case Cause::kNoSuchFolder: {
      const TempDir dir;
      const HANDLE h = ::CreateFileW(platform::WidePath(dir / "missing/x").c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      // The code comes from a real attempt to create a file in a missing folder. It is read
      // straight after the call, because closing a handle or removing the temporary folder could
      // replace it.
      code = ::GetLastError();
      if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
      break;
    }
    case Cause::kEmptyName: code = ERROR_PATH_NOT_FOUND; break;
    case Cause::kIsAFolder: code = ERROR_ACCESS_DENIED; break;
    case Cause::kNotAFolder: code = ERROR_DIRECTORY; break;
    case Cause::kHeldOpen: code = ERROR_SHARING_VIOLATION; break;
    case Cause::kWildcardName: code = ERROR_INVALID_NAME; break;
  }
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in text, hence the cast and the
  // LocalFree. Inserts such as %1 are left in the sentence, because no arguments are supplied for
  // them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide(text, length);
  ::LocalFree(text);
  // The line end the system puts after its sentence is not part of it.
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) wide.pop_back();
  return platform::Utf8FromWide(wide);
}

bool ShortenFile(const std::string& path, uint64_t size) {
  const HANDLE h = ::CreateFileW(platform::WidePath(path).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  // SetEndOfFile cuts at the current position, so the position is moved first. A size past the end
  // lengthens the file instead.
  const BOOL ok = ::SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(h);
  ::CloseHandle(h);
  return ok != FALSE;
}

// False tells the caller that there is no pipe to test with; the POSIX half returns true or
// throws.
bool MakeNamedPipe(const std::string&) { return false; }

int ExitStatusOf(int exitCode) {
  // An exception that ended the program shows as its code, NTSTATUS's
  // error values (0xC0000005 and the like), which no program exits with.
  constexpr unsigned kExceptionCodes = 0xC0000000u;
  // Both top bits must be set: 0xC0000005 gives -1, while 3 and 0x80000003 come back unchanged.
  return (static_cast<unsigned>(exitCode) & kExceptionCodes) == kExceptionCodes ? -1 : exitCode;
}

TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
  // When the buffer is too small the call returns the length it needs, so a length above MAX_PATH
  // means that base was not filled.
  if (length == 0 || length > MAX_PATH) throw std::runtime_error("GetTempPath failed");
  std::string folder = platform::Utf8FromWide(std::wstring_view(base, length));
  if (!folder.empty() && IsFolderSeparator(folder.back())) folder.pop_back();
  std::random_device seed;
  std::mt19937 random(seed());
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string path = folder + "\\tessival-test-" + std::to_string(random() % 1000000000u);
    // Creating the folder is also the test for a free name, so two runs cannot both take the same
    // one. Only a name already in use leads to another try; any other error would recur and ends
    // the loop.
    if (::CreateDirectoryW(platform::WidePath(path).c_str(), nullptr)) {
      m_path = path;
      return;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("CreateDirectory failed under " + folder);
}

// No fork: the work runs here. What it could only do in a child (set a
// limit) fails, and it says so in the text it returns.
std::string InChildProcess(const std::function<std::string()>& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    return std::string("exception: ") + e.what();
  } catch (...) {
    return "exception";
  }
}

bool LimitFileSize(uint64_t) { return false; }

bool LimitAddressSpace(uint64_t) { return false; }

StartedProgram::StartedProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::string& cwd, int out, const std::string& input)
    : m_bOutCaptured(out < 0) {
  // The program is quoted like an argument, because CreateProcessW gets no separate program name
  // below and takes it from the start of the line.
  std::wstring commandLine = QuotedArgument(platform::WideFromUtf8(program));
  for (const std::string& a : args) commandLine += L" " + QuotedArgument(platform::WideFromUtf8(a));
  Start(commandLine, cwd, out, input);
}

StartedProgram::StartedProgram(const Typed& typed, const std::string& program, const std::string& cwd)
    : m_bOutCaptured(true) {
  // The typed arguments are appended without quoting, so the program splits exactly the text that
  // was given.
  Start(QuotedArgument(platform::WideFromUtf8(program)) + L" " + platform::WideFromUtf8(typed.arguments), cwd, -1,
        "");
}

void StartedProgram::Start(const std::wstring& line, const std::string& cwd, int out, const std::string& input) {
  std::wstring commandLine = line;  // CreateProcessW may write to it
  const HANDLE in = Inheritable(input.empty() ? "NUL" : input, GENERIC_READ, OPEN_EXISTING);
  HANDLE output;
  if (out < 0) {
    output = Inheritable(m_capture / "stdout", GENERIC_WRITE, CREATE_ALWAYS);
  } else {
    // A C runtime descriptor is not a handle, so its handle is looked up and duplicated as
    // inheritable. The duplicate is closed after the start, and the caller's descriptor stays open
    // and unchanged.
    const HANDLE given = reinterpret_cast<HANDLE>(::_get_osfhandle(out));
    if (!::DuplicateHandle(::GetCurrentProcess(), given, ::GetCurrentProcess(), &output, 0, TRUE,
                           DUPLICATE_SAME_ACCESS)) {
      throw std::runtime_error("cannot hand descriptor " + std::to_string(out) + " on");
    }
  }
  const HANDLE error = Inheritable(m_capture / "stderr", GENERIC_WRITE, CREATE_ALWAYS);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION started{};
  const std::wstring folder = cwd.empty() ? std::wstring() : platform::WidePath(cwd);
  const BOOL ok = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   folder.empty() ? nullptr : folder.c_str(), &startup, &started);
  // Read before the handles are closed, since those calls may replace the error. The three handles
  // are closed whether or not the start worked; a started program has its own copies.
  const DWORD why = ::GetLastError();
  ::CloseHandle(in);
  ::CloseHandle(output);
  ::CloseHandle(error);
  if (!ok) {
    throw std::runtime_error("cannot start " + platform::Utf8FromWide(line) + " (error " + std::to_string(why) + ")");
  }
  ::CloseHandle(started.hThread);
  // The process handle stays open until the destructor. It keeps the exit code readable and the
  // process id from being reused after the program ends.
  m_process = started.hProcess;
  m_pid = static_cast<int>(started.dwProcessId);
}

StartedProgram::~StartedProgram() {
  if (!m_ended) {
    ::TerminateProcess(m_process, 1);
    // TerminateProcess only begins the ending. After Wait the process is gone, and its handles on
    // the capture files with it.
    Wait();
  }
  ::CloseHandle(m_process);
}

void StartedProgram::Signal(int) {
  throw std::logic_error("StartedProgram::Signal: Windows has no signals to send");
}

bool StartedProgram::HasEnded() {
  // A timeout of 0 only polls. The exit code is asked for once the process has ended, because a
  // running one reports STILL_ACTIVE, 259, which a program could also return.
  if (!m_ended && ::WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0) {
    DWORD code = 0;
    ::GetExitCodeProcess(m_process, &code);
    m_status = static_cast<int>(code);
    m_ended = true;
  }
  return m_ended;
}

int StartedProgram::Wait() {
  if (!m_ended) ::WaitForSingleObject(m_process, INFINITE);
  // HasEnded records the status, so that is done in one place, and a second Wait returns the kept
  // value.
  HasEnded();
  return m_status;
}

namespace {

// A Windows program's lines end in CR LF; the tests expect the lines alone,
// as on POSIX. A line end without its CR stays visible, so that it fails.
std::string LinesOf(const std::string& text) {
  std::string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    // "a\r\nb\n" becomes "a\nb<LF without CR>\n". A CR that no LF follows is kept as it is.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) lines += "<LF without CR>";
    lines += text[i];
  }
  return lines;
}

}  // namespace

std::string StartedProgram::Out() const {
  return m_bOutCaptured ? LinesOf(ReadFile(m_capture / "stdout")) : std::string();
}

std::string StartedProgram::Err() const { return LinesOf(ReadFile(m_capture / "stderr")); }

// No signal is sent: abort ends the process abnormally, without exit handlers or destructors.
void InterruptThisProcess(int) { std::abort(); }

namespace {

// Set by the handler registered before the clean-up's: the system calls the
// handlers last registered first.
HANDLE s_eventPassedOn = nullptr;

BOOL WINAPI OnEventPassedOn(DWORD) {
  ::SetEvent(s_eventPassedOn);
  // TRUE marks the event as handled, so handlers registered earlier and the default one, which
  // would end the process on Ctrl+C, are not called.
  return TRUE;
}

}  // namespace

bool CatchConsoleEventsPassedOn() {
  // The event is manual-reset and starts unset, so a wait that begins after the console event
  // still returns at once. It exists before the handler that sets it is registered.
  s_eventPassedOn = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return s_eventPassedOn != nullptr && ::SetConsoleCtrlHandler(OnEventPassedOn, TRUE) != 0;
}

// Needs a successful CatchConsoleEventsPassedOn first, and has no time limit.
void WaitForConsoleEventPassedOn() { ::WaitForSingleObject(s_eventPassedOn, INFINITE); }

// Windows sends no signals: nothing to hold a run for.
HeldFile::HeldFile(const std::string& path) {
  // FILE_SHARE_WRITE is left out, so another open for writing fails with a sharing violation while
  // this object lives; readers that share write access, and deletion, are still let through.
  const HANDLE file = ::CreateFileW(platform::WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold " + path);
  m_handle = reinterpret_cast<intptr_t>(file);
}

HeldFile::~HeldFile() { ::CloseHandle(reinterpret_cast<HANDLE>(m_handle)); }

TemporaryPause::TemporaryPause() {}
TemporaryPause::TemporaryPause(BetweenRenames) {}
std::vector<ThreadMask> BlockedSignalsOfEachThread(StartedProgram&) { return {}; }
TemporaryPause::TemporaryPause(const std::vector<std::string>& outputNames) : m_outputNames(outputNames) {}
TemporaryPause::~TemporaryPause() {}
void TemporaryPause::Open(const char*, const std::string&) {}
// False is also the answer for a program that ended before its pause, so a caller takes its
// failure path without waiting.
bool TemporaryPause::Reached() { return false; }
bool TemporaryPause::InterruptReached() { return false; }
void TemporaryPause::Release() {}

::testing::AssertionResult WaitForTemporaries(StartedProgram&, TemporaryPause&, const std::string&) {
  // A failure and not a silent success: a test that gets here on Windows without being skipped is
  // reported.
  return ::testing::AssertionFailure() << "WaitForTemporaries: Windows has no signals, and so no pause";
}

::testing::AssertionResult InterruptWhileHeld(StartedProgram&, TemporaryPause&, int) {
  return ::testing::AssertionFailure() << "InterruptWhileHeld: Windows has no signals to send";
}

::testing::AssertionResult EndedBySignal(StartedProgram&, int) {
  return ::testing::AssertionFailure() << "EndedBySignal: Windows has no signals";
}

::testing::AssertionResult InterruptAtTemporaries(StartedProgram&, TemporaryPause&, const std::string&, int) {
  return ::testing::AssertionFailure() << "InterruptAtTemporaries: Windows has no signals to send";
}


}  // namespace test
