/*
 * Sorts a command line into positionals, flags and option values in one pass from left to right,
 * checking options against the caller's rules, and answers lookups on the result. ParseArgs clears
 * its output first and stops at the first error, so after a failure the result may be partly
 * filled.
 */
#include "cli/args.h"

namespace sb {
namespace cli {

const std::string* ParsedArgs::Value(const std::string& name) const {
  auto it = values.find(name);
  if (it == values.end() || it->second.empty()) return nullptr;
  return &it->second.back();
}

const std::vector<std::string>& ParsedArgs::Values(const std::string& name) const {
  // Static, so that the returned reference stays valid after the call.
  static const std::vector<std::string> kNone;
  auto it = values.find(name);
  return it == values.end() ? kNone : it->second;
}

bool ParseArgs(const std::vector<std::string>& args, size_t first,
               const std::vector<OptionRule>& rules, ParsedArgs* out, std::string* error) {
  *out = ParsedArgs();
  bool optionsEnded = false;
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The length test guards the two character reads after it. A lone "-" counts as a positional,
    // while "-x" is refused below.
    if (optionsEnded || a.size() < 2 || a[0] != '-' || a[1] != '-') {
      if (!optionsEnded && a.size() >= 2 && a[0] == '-') {
        *error = "unknown option " + a;
        return false;
      }
      out->positional.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = a;
    std::string value;
    bool inlineValue = false;
    // The first = splits: "--name=a=b" gives the name "--name" and the value "a=b".
    size_t eq = a.find('=');
    if (eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      inlineValue = true;
    }
    const OptionRule* rule = nullptr;
    for (const OptionRule& s : rules) {
      if (name == s.name) rule = &s;
    }
    if (rule == nullptr) {
      *error = "unknown option " + name;
      return false;
    }
    if (!rule->takesValue) {
      if (inlineValue) {
        *error = "option " + name + " takes no value";
        return false;
      }
      out->flags.insert(name);
      continue;
    }
    if (!inlineValue) {
      if (i + 1 >= args.size()) {
        *error = "option " + name + " needs a value";
        return false;
      }
      // The next argument is taken as it stands, even when it starts with dashes, and the loop
      // skips it.
      value = args[++i];
    }
    auto& list = out->values[name];
    if (!rule->repeatable && !list.empty()) {
      *error = "option " + name + " given twice";
      return false;
    }
    list.push_back(value);
  }
  return true;
}

}  // namespace cli
}  // namespace sb
