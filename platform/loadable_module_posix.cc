#include "platform/loadable_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

// Where Linux shows the running program.
constexpr char kOwnProgram[] = "/proc/self/exe";
// A program's path is seldom longer; a longer one is read into a larger
// buffer.
constexpr size_t kFirstPathBuffer = 4096;
constexpr size_t kLongestPathBuffer = 1 << 20;

std::string Reason(const char* fallback) {
  const char* error = ::dlerror();
  return error != nullptr ? error : fallback;
}

}  // namespace

std::string ProgramFolder() {
  for (size_t size = kFirstPathBuffer; size <= kLongestPathBuffer; size *= 2) {
    std::vector<char> buffer(size);
    const ssize_t length = ::readlink(kOwnProgram, buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<size_t>(length) < buffer.size()) {
      std::string path(buffer.data(), static_cast<size_t>(length));
      const size_t slash = path.rfind('/');
      return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
  }
  return {};
}

bool LoadableModule::Load(const std::string& path) {
  m_error.clear();
  // RTLD_NOW: a module missing a function fails here, with its name, rather
  // than ending the program when the function is first called.
  m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m_handle == nullptr) m_error = Reason("cannot load");
  return m_handle != nullptr;
}

void* LoadableModule::Find(const char* name) {
  if (m_handle == nullptr) {
    m_error = "no module loaded";
    return nullptr;
  }
  ::dlerror();
  void* address = ::dlsym(m_handle, name);
  if (address == nullptr) m_error = Reason("no such symbol");
  return address;
}

}  // namespace platform
