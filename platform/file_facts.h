// What a front end looks up about a named path before the core takes it:
// whether an output folder it was given is one, how large an input is.
// Links are followed.
#ifndef TESSIVAL_PLATFORM_FILE_FACTS_H_
#define TESSIVAL_PLATFORM_FILE_FACTS_H_

#include <cstdint>
#include <string>

namespace platform {

// True when `path` names a folder. False, with the reason in the last
// error, when it names nothing that can be reached, or something else (the
// system's "not a folder" code then).
bool IsFolder(const std::string& path);

// The size in bytes of what `path` names; false, with the reason in the
// last error, when it cannot be looked up.
bool SizeOfNamedFile(const std::string& path, uint64_t& size);

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_FILE_FACTS_H_
