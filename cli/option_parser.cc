/*
 * Turns an argument list into options and operands in one pass from left to right, against a table
 * that says which options exist and which take a value. Long names are looked up by exact match or
 * sole prefix, short ones letter by letter. The first error becomes the last option entry and ends
 * the pass, so operands after it are not collected.
 */
#include "cli/option_parser.h"

namespace {

const OptionSpec* ShortOption(const std::vector<OptionSpec>& specs, char c) {
  for (const OptionSpec& spec : specs) {
    // Without the test for 0, a NUL byte in a bundle would match a spec that has no short name.
    if (spec.shortName != 0 && spec.shortName == c) return &spec;
  }
  return nullptr;
}

// The long option that `name` names exactly, else the only one it begins;
// null with `error` set otherwise.
const OptionSpec* LongOption(const std::vector<OptionSpec>& specs, const std::string& name, const std::string& arg,
                             std::string& error) {
  std::vector<const OptionSpec*> begun;
  for (const OptionSpec& spec : specs) {
    const std::string full = spec.longName;
    if (full == name) return &spec;
    // Collected rather than returned, since a later spec may still match exactly. An empty name,
    // as in "--=x", begins every long name.
    if (full.compare(0, name.size(), name) == 0) begun.push_back(&spec);
  }
  if (begun.size() == 1) return begun.front();
  if (begun.empty()) {
    error = "unrecognized option '" + arg + "'";
  } else {
    error = "option '--" + name + "' is ambiguous; possibilities:";
    for (const OptionSpec* spec : begun) error += std::string(" '--") + spec->longName + "'";
  }
  return nullptr;
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs) {
  ParsedArguments parsed;
  auto fail = [&parsed](std::string message) {
    parsed.options.push_back({kOptionError, std::move(message)});
    return parsed;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      parsed.operands.insert(parsed.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    // A lone "-" and an empty argument are operands.
    if (arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(arg);
    } else if (arg[1] == '-') {
      const size_t equals = arg.find('=');
      // For "--lines=8" `equals` is 7, so the name is the 5 characters from 2, "lines".
      const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      std::string error;
      const OptionSpec* spec = LongOption(specs, name, arg, error);
      if (spec == nullptr) return fail(error);
      if (!spec->takesValue) {
        if (equals != std::string::npos) return fail(std::string("option '--") + spec->longName +
                                                     "' doesn't allow an argument");
        parsed.options.push_back({spec->id, {}});
      } else if (equals != std::string::npos) {
        // "--name=" gives an empty value and does not reach for the next argument.
        parsed.options.push_back({spec->id, arg.substr(equals + 1)});
      } else if (i + 1 < args.size()) {
        // The next argument is consumed whatever it looks like, even "--".
        parsed.options.push_back({spec->id, args[++i]});
      } else {
        return fail(std::string("option '--") + spec->longName + "' requires an argument");
      }
    } else {
      for (size_t at = 1; at < arg.size(); ++at) {
        const OptionSpec* spec = ShortOption(specs, arg[at]);
        if (spec == nullptr) return fail(std::string("invalid option -- '") + arg[at] + "'");
        if (!spec->takesValue) {
          parsed.options.push_back({spec->id, {}});
          continue;
        }
        // The rest of the bundle is the value, else the next argument.
        if (at + 1 < arg.size()) {
          // In "-qdDIR", with only `d` taking a value, `at` is 2 here and the value is "DIR".
          parsed.options.push_back({spec->id, arg.substr(at + 1)});
        } else if (i + 1 < args.size()) {
          parsed.options.push_back({spec->id, args[++i]});
        } else {
          return fail(std::string("option requires an argument -- '") + arg[at] + "'");
        }
        break;
      }
    }
  }
  return parsed;
}
