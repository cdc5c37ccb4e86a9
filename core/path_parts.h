// Where a path's folder part ends. Paths are bytes and stay as they are;
// only the separators differ: '/' everywhere, and '\' as well on Windows,
// where both separate folders (the build says which with
// TESSIVAL_BACKSLASH_SEPARATES).
#ifndef TESSIVAL_CORE_PATH_PARTS_H_
#define TESSIVAL_CORE_PATH_PARTS_H_

#include <string>
#include <string_view>

inline constexpr std::string_view kFolderSeparators = TESSIVAL_BACKSLASH_SEPARATES ? "/\\" : "/";

inline bool IsFolderSeparator(char c) { return kFolderSeparators.find(c) != std::string_view::npos; }

// What the program puts between a folder and a name it joins to it (the
// output folder and an ORG file's name, a cabinet's folder and a stored
// file): the system's own, so that a joined path reads as the user's do.
inline constexpr char kJoinSeparator = TESSIVAL_BACKSLASH_SEPARATES ? '\\' : '/';

// `folder` (empty, or ending in a separator) and then `relative`, whose
// parts '/' separates, with kJoinSeparator between all of them.
inline std::string JoinedPath(std::string_view folder, std::string_view relative) {
  std::string path(folder);
  for (char c : relative) path += c == '/' ? kJoinSeparator : c;
  return path;
}

// Where the last part of `path` (its file name) begins: just after its
// last separator, or 0 when it has none.
inline size_t LeafStart(std::string_view path) {
  const size_t slash = path.find_last_of(kFolderSeparators);
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// The folder part, separator included ("" for a bare name), and the rest.
inline std::string_view FolderPartOf(std::string_view path) { return path.substr(0, LeafStart(path)); }
inline std::string_view LeafOf(std::string_view path) { return path.substr(LeafStart(path)); }

// `path` as a path below another folder, the way `rsync -R` keeps it: its
// separators at the start left out, and on Windows a drive's colon ("C:\a"
// gives "C\a"), so that an absolute path keeps its whole path too.
inline std::string RelativePlaceOf(std::string_view path) {
  constexpr size_t kDriveLength = 2;  // "C:"
  std::string place;
  if (TESSIVAL_BACKSLASH_SEPARATES && path.size() >= kDriveLength && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    place = path[0];
    path.remove_prefix(kDriveLength);
    if (path.empty() || !IsFolderSeparator(path.front())) place += '/';
  }
  while (!path.empty() && IsFolderSeparator(path.front())) path.remove_prefix(1);
  if (!place.empty() && !path.empty()) place += '/';
  place += path;
  return place;
}

// True when one of the parts of `path` is "..": a path that may lead
// above where it starts.
inline bool HoldsParentStep(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsFolderSeparator(path[end])) ++end;
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

#endif  // TESSIVAL_CORE_PATH_PARTS_H_
