// A module of the program's own, loaded while it runs: code that only some
// commands need, together with the libraries it brings, so that the other
// commands do not pay for loading those at every start.
//
// The program exports its own functions and data, and the module's
// references to them reach the program's: state the two share (the files
// armed for removal on an interrupt, the thread's last error) is one. A
// loaded module stays loaded to the end of the program, since threads and
// objects it made may outlive the object that loaded it.
#ifndef TESSIVAL_PLATFORM_LOADABLE_MODULE_H_
#define TESSIVAL_PLATFORM_LOADABLE_MODULE_H_

#include <string>

namespace platform {

// The folder that holds the running program, ending in a separator; empty
// when the system cannot say.
std::string ProgramFolder();

class LoadableModule {
 public:
  LoadableModule() = default;
  LoadableModule(const LoadableModule&) = delete;
  LoadableModule& operator=(const LoadableModule&) = delete;

  // Loads the module at `path`, every reference it makes resolved at once.
  // False: Error() says why, in the system's words.
  bool Load(const std::string& path);
  // The address of what the module exports as `name`; null (Error() saying
  // why) when it exports no such thing or nothing is loaded.
  void* Find(const char* name);
  const std::string& Error() const { return m_error; }

 private:
  void* m_handle = nullptr;
  std::string m_error;
};

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_LOADABLE_MODULE_H_
