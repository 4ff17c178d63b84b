// The command line of one subcommand: positional arguments, flags and
// options with a value ("--name N" or "--name=N"; repeatable ones collect
// every value in order). "--" ends the options.
//
// Failure: ParseArgs returns false with a one-line reason (an unknown option,
// a missing value, a flag given a value, too few or too many arguments).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace sb {
namespace cli {

struct OptionRule {
  const char* name;  // with its dashes: "--name"
  bool takesValue;
  bool repeatable;
};

struct ParsedArgs {
  std::vector<std::string> positional;
  std::set<std::string> flags;
  std::map<std::string, std::vector<std::string>> values;

  bool Has(const std::string& name) const { return flags.count(name) != 0 || values.count(name) != 0; }
  // The option's (last) value, or null.
  const std::string* Value(const std::string& name) const;
  const std::vector<std::string>& Values(const std::string& name) const;
};

bool ParseArgs(const std::vector<std::string>& args, size_t first,
               const std::vector<OptionRule>& rules, ParsedArgs* out, std::string* error);

}  // namespace cli
}  // namespace sb
