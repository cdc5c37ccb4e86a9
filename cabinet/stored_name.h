// The names stored in a cabinet decide where its files are written, so they
// are checked before anything is opened.
#ifndef TESSIVAL_CABINET_STORED_NAME_H_
#define TESSIVAL_CABINET_STORED_NAME_H_

#include <string>
#include <string_view>

// Turns a stored name into a path relative to the cabinet's folder: each '\'
// becomes '/', and the bytes are otherwise kept as they are (no transcoding;
// a name flagged as UTF-8 stays UTF-8). False, with the reason in `why`, for
// a name that could lead outside that folder or names no file: an empty
// name, an absolute one, one that starts with a drive letter, one with an
// empty, "." or ".." part, one that ends in a folder, and one holding a NUL
// byte (the system would read the name only up to it). The checks look at
// the very bytes the file is then opened by.
bool TargetNameFor(std::string_view stored, std::string& relative, std::string& why);

#endif  // TESSIVAL_CABINET_STORED_NAME_H_
