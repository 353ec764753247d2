/*
 * Turns argv into an OptionOutcome in one pass. ReadOptions stops at the first argument that ends
 * the program: --help prints UsageText, --version prints the version, and a faulty option prints
 * an error. Known options are only checked for a following argument and skipped, and operands are
 * collected in order. UsageText lists the program's own options before the two common ones.
 */
#include "platform/options.h"

#include <cstdio>
#include <cstring>

namespace qov::platform {

namespace {

// The name the program was started by, as a link in bin/ or as itself.
std::string ProgramName(const char* argv0) {
  if (argv0 == nullptr || argv0[0] == '\0') return "program";
  const char* slash = std::strrchr(argv0, '/');
  // A trailing slash, as in "bin/", keeps the whole argv0 rather than giving an empty name.
  return slash != nullptr && slash[1] != '\0' ? slash + 1 : argv0;
}

const ProgramOption kCommon[] = {
    {"--help", nullptr, "print this help and exit"},
    {"--version", nullptr, "print the version and exit"},
};

const ProgramOption* Find(const ProgramUsage& usage, const char* arg) {
  for (size_t i = 0; i < usage.optionCount; ++i)
    if (std::strcmp(usage.options[i].name, arg) == 0) return &usage.options[i];
  return nullptr;
}

void AppendOption(std::string* text, const ProgramOption& o) {
  std::string left = std::string("  ") + o.name;
  if (o.argument != nullptr) left += std::string(" ") + o.argument;
  // Example: "  --screenshot FILE" is 19 characters and is padded to 24, so its help starts in
  // column 24; a longer left part gets two spaces instead.
  if (left.size() < 24)
    left.resize(24, ' ');
  else
    left += "  ";
  *text += left + o.help + "\n";
}

}  // namespace

std::string UsageText(const char* argv0, const ProgramUsage& usage) {
  std::string text = "Usage: " + ProgramName(argv0) + " [OPTION]...";
  if (usage.operands != nullptr && usage.operands[0] != '\0')
    text += std::string(" ") + usage.operands;
  text += std::string("\n") + usage.summary + "\n\nOptions:\n";
  for (size_t i = 0; i < usage.optionCount; ++i) AppendOption(&text, usage.options[i]);
  for (const ProgramOption& o : kCommon) AppendOption(&text, o);
  if (usage.notes != nullptr) text += std::string("\n") + usage.notes;
  // text always holds "Usage: ", so back() has a character; notes without a final newline get one.
  if (text.back() != '\n') text += "\n";
  return text;
}

OptionOutcome ReadOptions(int argc, const char* const* argv, const ProgramUsage& usage) {
  OptionOutcome out;
  const char* argv0 = argc > 0 ? argv[0] : nullptr;
  const std::string name = ProgramName(argv0);
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i] != nullptr ? argv[i] : "";
    // A lone "-" and every argument after "--" are kept as operands.
    if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
      out.operands.emplace_back(arg);
      continue;
    }
    if (std::strcmp(arg, "--") == 0) {
      optionsEnded = true;
      continue;
    }
    if (std::strcmp(arg, "--help") == 0) {
      std::fputs(UsageText(argv0, usage).c_str(), stdout);
      out.exit = true;
      return out;
    }
    if (std::strcmp(arg, "--version") == 0) {
      std::printf("%s (qov) %s\n", name.c_str(), usage.version);
      out.exit = true;
      return out;
    }
    if (const ProgramOption* o = Find(usage, arg)) {
      // ++i consumes the option's argument, so in "--screenshot --help" the "--help" is the file
      // name; with nothing left, the program exits with status 2.
      if (o->argument != nullptr && ++i >= argc) {
        std::fprintf(stderr, "%s: option %s needs %s\nTry '%s --help'.\n", name.c_str(), arg,
                     o->argument, name.c_str());
        out.exit = true;
        out.status = 2;
        return out;
      }
      continue;
    }
    // With passOthers an unknown option is dropped here, neither an operand nor an error.
    if (!usage.passOthers) {
      std::fprintf(stderr, "%s: unknown option %s\nTry '%s --help'.\n", name.c_str(), arg,
                   name.c_str());
      out.exit = true;
      out.status = 2;
      return out;
    }
  }
  return out;
}

}  // namespace qov::platform
