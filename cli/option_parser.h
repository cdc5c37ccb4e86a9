// Command-line options read as GNU tools read them: long options with
// "--name=value" or "--name value", any unambiguous beginning of a long
// name, short options bundled ("-qf") and with their value attached
// ("-dDIR") or following ("-d DIR"), options among the operands, and "--"
// ending the options. Arguments are taken as UTF-8 (or any byte) strings,
// so that every console's command line can be handed over.
#ifndef TESSIVAL_CLI_OPTION_PARSER_H_
#define TESSIVAL_CLI_OPTION_PARSER_H_

#include <string>
#include <vector>

// One option a command takes.
struct OptionDef {
  int id;
  const char* longName;  // without "--"
  char shortName;        // 0: none
  bool takesValue;
};

// One option as given, or the first error (id kOptionError, the message in
// `value`), in the order of the command line.
struct ParsedOption {
  int id;
  std::string value;
};

inline constexpr int kOptionError = -1;

struct ParsedArguments {
  // The options up to and including the first error, if any: what came
  // before it still counts (a "--help" before a bad option is answered).
  std::vector<ParsedOption> options;
  std::vector<std::string> operands;
  // Where each operand stands in the arguments (from 0): an option's value
  // is no operand, even when it reads as one.
  std::vector<size_t> operandIndices;
};

// Reads `args` (without the program's name) against `defs`. The error
// texts are those of GNU getopt_long ("unrecognized option '--x'",
// "invalid option -- 'x'", "option requires an argument -- 'd'", ...).
ParsedArguments ParseArguments(const std::vector<std::string>& args, const std::vector<OptionDef>& defs);

#endif  // TESSIVAL_CLI_OPTION_PARSER_H_
