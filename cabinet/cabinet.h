// Extraction of a cabinet's files into the folder the cabinet lies in.
#ifndef TESSIVAL_CABINET_CABINET_H_
#define TESSIVAL_CABINET_CABINET_H_

#include <string>

class CCabinet {
 public:
  virtual ~CCabinet() = default;

  // Writes every file of the cabinet at `path` into the cabinet's folder
  // (`path` up to and including its last '/'; the current folder when there
  // is none), each under its stored name, with its stored date and time and
  // its read-only attribute. No folder is created. True when `path` is a
  // cabinet and all its files were written. False otherwise, with the reason
  // in `*why` when given; files written before the failure stay. Shows
  // nothing. Extractions keep no state between them or beside one another.
  //
  // Stored names are outside input: a name that could lead out of the
  // cabinet's folder, a target reached through a symbolic link, a read-only
  // or non-regular existing target, and a target that is the cabinet itself
  // each fail the extraction and are left untouched.
  bool Extract(const std::string& path, std::string* why = nullptr);
};

#endif  // TESSIVAL_CABINET_CABINET_H_
