// What both halves of the command line concern share: a Windows command
// line split into arguments, and the expansion of their wildcards.
#include <algorithm>

#include "platform/command_line.h"
#include "platform/command_line_primitives.h"
#include "platform/file_system_primitives.h"

namespace platform {

namespace {

constexpr char kQuote = '"';
constexpr char kBackslash = '\\';
constexpr std::string_view kWildcards = "*?";
// What a last ".*" also matches without: the C runtime's "*.*" is every
// name, as the system's own search reads it.
constexpr std::string_view kAnyExtension = ".*";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The bytes of the character at `at`: a UTF-8 sequence, or one byte that
// begins none (a '?' matches either whole).
size_t CharacterLength(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length > text.size() - at) return 1;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// Whether `name` matches `pattern` ('*' any characters, '?' one); both as
// the system compares names. A '*' that fails goes back to take one
// character more, from the last '*' only: the earlier ones cannot do
// better.
bool Matches(std::string_view pattern, std::string_view name) {
  size_t p = 0;
  size_t n = 0;
  size_t starAt = std::string_view::npos;
  size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = ++p;
      starName = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += CharacterLength(name, n);
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt;
      starName += CharacterLength(name, starName);
      n = starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool MatchesName(std::string_view pattern, std::string_view name) {
  if (Matches(pattern, name)) return true;
  return pattern.ends_with(kAnyExtension) && pattern.size() > kAnyExtension.size() &&
         Matches(pattern.substr(0, pattern.size() - kAnyExtension.size()), name);
}

}  // namespace

std::vector<CommandArgument> SplitCommandLine(std::string_view line) {
  // The program's name ends at a blank outside quotes; its quotes are left
  // out and its backslashes kept, as a path's.
  size_t at = 0;
  bool quoted = false;
  while (at < line.size() && (quoted || !IsBlank(line[at]))) {
    if (line[at] == kQuote) quoted = !quoted;
    ++at;
  }
  std::vector<CommandArgument> arguments;
  for (;;) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size()) break;
    CommandArgument argument;
    bool inQuotes = false;
    bool wildcardInQuotes = false;
    bool wildcardOutside = false;
    for (;;) {
      size_t backslashes = 0;
      while (at < line.size() && line[at] == kBackslash) {
        ++backslashes;
        ++at;
      }
      if (at < line.size() && line[at] == kQuote) {
        argument.text.append(backslashes / 2, kBackslash);
        if (backslashes % 2 == 1 || (inQuotes && at + 1 < line.size() && line[at + 1] == kQuote)) {
          // An escaped quote, or two within quotes: one '"'.
          argument.text += kQuote;
          at += backslashes % 2 == 1 ? 1 : 2;
        } else {
          inQuotes = !inQuotes;
          ++at;
        }
        continue;
      }
      argument.text.append(backslashes, kBackslash);
      if (at == line.size() || (!inQuotes && IsBlank(line[at]))) break;
      if (kWildcards.find(line[at]) != std::string_view::npos) (inQuotes ? wildcardInQuotes : wildcardOutside) = true;
      argument.text += line[at++];
    }
    argument.wildcards = wildcardOutside && !wildcardInQuotes;
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

void AppendExpanded(const CommandArgument& argument, std::vector<std::string>& names) {
  const std::string& text = argument.text;
  const size_t lastStart = text.find_last_of(command_line::kLeafStarts);
  const size_t leafAt = lastStart == std::string::npos ? 0 : lastStart + 1;
  const std::string folder = text.substr(0, leafAt);
  const std::string_view leaf = std::string_view(text).substr(leafAt);
  std::vector<std::string> entries;
  if (!argument.wildcards || leaf.find_first_of(kWildcards) == std::string_view::npos ||
      folder.find_first_of(kWildcards) != std::string::npos || !command_line::ListFolder(folder, entries)) {
    names.push_back(text);
    return;
  }
  const std::string pattern = file_system::NameAsCompared(leaf);
  std::vector<std::string> matched;
  for (const std::string& entry : entries) {
    if (MatchesName(pattern, file_system::NameAsCompared(entry))) matched.push_back(folder + entry);
  }
  if (matched.empty()) {
    names.push_back(text);
    return;
  }
  std::sort(matched.begin(), matched.end());
  names.insert(names.end(), std::make_move_iterator(matched.begin()), std::make_move_iterator(matched.end()));
}

}  // namespace platform
