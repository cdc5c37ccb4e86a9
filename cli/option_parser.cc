/*
 * Sorts command-line arguments into options and operands by a table of definitions, in one pass
 * from left to right. ParseArguments resolves long names through LongOption and single letters
 * through ShortOption, and keeps options in the order given, so a caller can let a later one
 * override an earlier. The first error ends the pass as a kOptionError entry behind the options
 * already read.
 */
#include "cli/option_parser.h"

namespace {

const OptionDef* ShortOption(const std::vector<OptionDef>& defs, char c) {
  for (const OptionDef& def : defs) {
    // A shortName of 0 means the option has no letter; without this test a NUL character would
    // match it.
    if (def.shortName != 0 && def.shortName == c) return &def;
  }
  return nullptr;
}

// The long option that `name` names exactly, else the only one it begins;
// null with `error` set otherwise.
const OptionDef* LongOption(const std::vector<OptionDef>& defs, const std::string& name, const std::string& arg,
                            std::string& error) {
  std::vector<const OptionDef*> begun;
  for (const OptionDef& def : defs) {
    const std::string full = def.longName;
    if (full == name) return &def;
    // With "report", "recursive" and "relative" defined, "rep" begins one and is taken, while "re"
    // begins three and is ambiguous.
    if (full.compare(0, name.size(), name) == 0) begun.push_back(&def);
  }
  if (begun.size() == 1) return begun.front();
  if (begun.empty()) {
    error = "unrecognized option '" + arg + "'";
  } else {
    error = "option '--" + name + "' is ambiguous; possibilities:";
    for (const OptionDef* def : begun) error += std::string(" '--") + def->longName + "'";
  }
  return nullptr;
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& args, const std::vector<OptionDef>& defs) {
  ParsedArguments parsed;
  auto fail = [&parsed](std::string message) {
    parsed.options.push_back({kOptionError, std::move(message)});
    return parsed;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      for (size_t rest = i + 1; rest < args.size(); ++rest) {
        parsed.operands.push_back(args[rest]);
        parsed.operandIndices.push_back(rest);
      }
      break;
    }
    // A lone "-" and an empty argument are operands too.
    if (arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(arg);
      parsed.operandIndices.push_back(i);
    } else if (arg[1] == '-') {
      const size_t equals = arg.find('=');
      // For "--jobs=4" the '=' is at 6, so the name is the 4 characters from 2; a later '=' stays
      // in the value.
      const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      std::string error;
      const OptionDef* def = LongOption(defs, name, arg, error);
      if (def == nullptr) return fail(error);
      if (!def->takesValue) {
        if (equals != std::string::npos) return fail(std::string("option '--") + def->longName +
                                                     "' doesn't allow an argument");
        parsed.options.push_back({def->id, {}});
      } else if (equals != std::string::npos) {
        parsed.options.push_back({def->id, arg.substr(equals + 1)});
      } else if (i + 1 < args.size()) {
        // The next argument is the value even if it starts with '-' or is "--"; the increment
        // keeps it from being read again.
        parsed.options.push_back({def->id, args[++i]});
      } else {
        return fail(std::string("option '--") + def->longName + "' requires an argument");
      }
    } else {
      for (size_t at = 1; at < arg.size(); ++at) {
        const OptionDef* def = ShortOption(defs, arg[at]);
        if (def == nullptr) return fail(std::string("invalid option -- '") + arg[at] + "'");
        if (!def->takesValue) {
          parsed.options.push_back({def->id, {}});
          continue;
        }
        // The rest of the bundle is the value, else the next argument.
        if (at + 1 < arg.size()) {
          parsed.options.push_back({def->id, arg.substr(at + 1)});
        } else if (i + 1 < args.size()) {
          parsed.options.push_back({def->id, args[++i]});
        } else {
          return fail(std::string("option requires an argument -- '") + arg[at] + "'");
        }
        // The value used up the bundle: in "-qj4" the "4" must not be looked up as a letter.
        break;
      }
    }
  }
  return parsed;
}
