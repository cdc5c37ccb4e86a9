// The names of temporaries: an output or an extracted file is written under
// a hidden name beside its final one and renamed into place once complete.
#ifndef TESSIVAL_PLATFORM_TEMPORARY_NAME_H_
#define TESSIVAL_PLATFORM_TEMPORARY_NAME_H_

#include <string>
#include <string_view>

namespace platform {

// "." + `leaf` + ".tessival-" + six random letters or digits: hidden, and
// telling what it is to whoever finds one left by a process that was
// killed. A leaf so long that the name would pass the longest name the
// common file systems take is cut, on a UTF-8 character boundary. Each call
// gives other letters (the exclusive create that follows settles a meeting).
std::string TemporaryNameFor(std::string_view leaf);

// Whether `name` is one that TemporaryNameFor gives for some leaf: a
// temporary of some output, left or in use.
bool IsTemporaryName(std::string_view name);

// Whether `name` is one that TemporaryNameFor(`leaf`) could give: a
// temporary of the output `leaf`.
bool IsTemporaryNameOf(std::string_view name, std::string_view leaf);

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_TEMPORARY_NAME_H_
