// Any bytes as a command line and a list of names (--files-from): the
// option parser and the name list's split must never crash, and must keep
// what they are given. The first byte says how the names end (bit 0: NUL,
// as -0 asks); up to the first 0xFF byte after it come the arguments, each
// ended by a NUL byte; the rest is the list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "cli/name_list.h"
#include "cli/option_parser.h"

namespace {

// The command's options (cli/main.cc), whose long names begin one another
// ("force", "files-from"; "report", "recursive", "relative") and whose short
// ones bundle.
const std::vector<OptionDef> kOptions = {
    {0, "output-dir", 'd', true}, {1, "force", 'f', false},        {2, "files-from", 0, true},
    {3, "null", '0', false},      {4, "report", 0, true},          {5, "quiet", 'q', false},
    {6, "verbose", 'v', false},   {7, "jobs", 'j', true},          {8, "help", 'h', false},
    {9, "name-encoding", 0, true}, {10, "version", 0, false},      {11, "plot", 0, false},
    {12, "recursive", 'r', false}, {13, "relative", 0, false},
};

// Where the arguments end and the list begins.
constexpr uint8_t kListMark = 0xFF;

void Check(bool holds) {
  if (!holds) std::abort();
}

// The list split the plain way, a byte at a time: what SplitNameList must
// give.
bool PlainSplit(const std::string& bytes, bool nulSeparated, std::vector<std::string>& names, size_t& badLine) {
  const char separator = nulSeparated ? '\0' : '\n';
  std::string name;
  size_t line = 1;
  for (size_t at = 0; at <= bytes.size(); ++at) {
    if (at == bytes.size() || bytes[at] == separator) {
      if (!name.empty()) names.push_back(name);
      name.clear();
      ++line;
      continue;
    }
    if (bytes[at] == '\0') {
      // The whole line is refused: the names before it stay.
      badLine = line;
      return false;
    }
    name += bytes[at];
  }
  return true;
}

void CheckArguments(const std::vector<std::string>& args) {
  const ParsedArguments parsed = ParseArguments(args, kOptions);
  const std::set<std::string> given(args.begin(), args.end());
  for (size_t i = 0; i < parsed.options.size(); ++i) {
    const ParsedOption& option = parsed.options[i];
    // An error ends the reading.
    if (option.id == kOptionError) {
      Check(i + 1 == parsed.options.size());
      Check(!option.value.empty());
      continue;
    }
    Check(option.id >= 0 && static_cast<size_t>(option.id) < kOptions.size());
    if (!kOptions[static_cast<size_t>(option.id)].takesValue) Check(option.value.empty());
  }
  // Operands are arguments as given, none made up or cut.
  Check(parsed.operands.size() <= args.size());
  for (const std::string& operand : parsed.operands) Check(given.count(operand) == 1);
}

void CheckList(const std::string& bytes, bool nulSeparated) {
  // Names are appended to those there are.
  std::vector<std::string> names = {"before.pl1"};
  size_t badLine = 0;
  const bool split = SplitNameList(bytes, nulSeparated, names, badLine);
  std::vector<std::string> plain = {"before.pl1"};
  size_t plainBadLine = 0;
  Check(split == PlainSplit(bytes, nulSeparated, plain, plainBadLine));
  Check(names == plain);
  if (!split) Check(badLine == plainBadLine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool nulSeparated = (data[0] & 1) != 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t mark = rest.find(static_cast<char>(kListMark));
  const std::string line = rest.substr(0, mark);
  std::vector<std::string> args;
  for (size_t at = 0; at <= line.size();) {
    size_t end = line.find('\0', at);
    if (end == std::string::npos) end = line.size();
    args.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  CheckArguments(args);
  CheckList(mark == std::string::npos ? std::string() : rest.substr(mark + 1), nulSeparated);
  return 0;
}
