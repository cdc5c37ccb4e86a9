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

LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* info) {
  std::fprintf(stderr, "test program: unhandled exception 0x%08lx\n",
               static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
  std::fflush(stderr);
  ::TerminateProcess(::GetCurrentProcess(), kCrashStatus);
  return EXCEPTION_EXECUTE_HANDLER;
}

// One argument as the C runtime's command line splitting reads it back:
// quoted when it holds a blank or a quote (or is empty), a quote escaped,
// and the backslashes before a quote (or the closing one) doubled.
std::wstring QuotedArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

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

TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) throw std::runtime_error("GetTempPath failed");
  std::string folder = platform::Utf8FromWide(std::wstring_view(base, length));
  if (!folder.empty() && IsFolderSeparator(folder.back())) folder.pop_back();
  std::random_device seed;
  std::mt19937 random(seed());
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string path = folder + "\\tessival-test-" + std::to_string(random() % 1000000000u);
    if (::CreateDirectoryW(platform::WidePath(path).c_str(), nullptr)) {
      m_path = path;
      return;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("CreateDirectory failed under " + folder);
}

std::string InChildProcess(const std::function<std::string()>&) {
  return "no child process: Windows has no fork";
}

bool LimitFileSize(uint64_t) { return false; }

bool LimitAddressSpace(uint64_t) { return false; }

StartedProgram::StartedProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::string& cwd, int out)
    : m_bOutCaptured(out < 0) {
  std::wstring commandLine = QuotedArgument(platform::WideFromUtf8(program));
  for (const std::string& a : args) commandLine += L" " + QuotedArgument(platform::WideFromUtf8(a));

  const HANDLE input = Inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE output;
  if (out < 0) {
    output = Inheritable(m_capture / "stdout", GENERIC_WRITE, CREATE_ALWAYS);
  } else {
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
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION started{};
  const std::wstring folder = cwd.empty() ? std::wstring() : platform::WidePath(cwd);
  const BOOL ok = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   folder.empty() ? nullptr : folder.c_str(), &startup, &started);
  const DWORD why = ::GetLastError();
  ::CloseHandle(input);
  ::CloseHandle(output);
  ::CloseHandle(error);
  if (!ok) throw std::runtime_error("cannot start " + program + " (error " + std::to_string(why) + ")");
  ::CloseHandle(started.hThread);
  m_process = started.hProcess;
  m_pid = static_cast<int>(started.dwProcessId);
}

StartedProgram::~StartedProgram() {
  if (!m_ended) {
    ::TerminateProcess(m_process, 1);
    Wait();
  }
  ::CloseHandle(m_process);
}

void StartedProgram::Signal(int) {
  throw std::logic_error("StartedProgram::Signal: Windows has no signals to send");
}

bool StartedProgram::HasEnded() {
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
  HasEnded();
  return m_status;
}

std::string StartedProgram::Out() const { return m_bOutCaptured ? ReadFile(m_capture / "stdout") : std::string(); }

std::string StartedProgram::Err() const { return ReadFile(m_capture / "stderr"); }

::testing::AssertionResult InterruptAtTemporaries(StartedProgram&, const std::string&, const std::vector<std::string>&,
                                                  int) {
  return ::testing::AssertionFailure() << "InterruptAtTemporaries: Windows has no signals to send";
}

CommandResult RunProgramWithStdout(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& cwd, int out) {
  StartedProgram started(program, args, cwd, out);
  const int status = started.Wait();
  CommandResult result;
  // An exception that ended the program shows as its code, NTSTATUS's
  // error values (0xC0000005 and the like), which no program exits with.
  constexpr unsigned kExceptionCodes = 0xC0000000u;
  result.status = (static_cast<unsigned>(status) & kExceptionCodes) == kExceptionCodes ? -1 : status;
  result.out = started.Out();
  result.err = started.Err();
  return result;
}

}  // namespace test
