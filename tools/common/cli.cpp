/*
 * Collects a command's options through chained calls, then scans argv with getopt_long and hands
 * each value to the check stored with its option. The checks write straight into the caller's
 * variables, which must therefore live as long as the parser is used. Parse only returns an
 * outcome and a message; ParseOrExit prints the message and picks the exit code. An option's
 * position in options_ is also its getopt code and its place in the help.
 */
#include "tools/common/cli.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace korlan::cli {

void LineBufferStdout() { std::setvbuf(stdout, nullptr, _IOLBF, 0); }

Parser::Parser(std::string program, std::string usage, std::string about)
    : program_(std::move(program)), usage_(std::move(usage)), about_(std::move(about)) {}

// An empty value text marks a flag: Parse then tells getopt_long that the option takes no
// argument. The other sorts therefore need a value text that is not empty.
Parser& Parser::Add(const char* name, const char* value, const char* help,
                    std::string defaultText, bool flag, Check check) {
  Option o;
  o.name = name;
  o.value = flag ? "" : value;
  o.help = help;
  o.defaultText = std::move(defaultText);
  o.check = std::move(check);
  options_.push_back(std::move(o));
  return *this;
}

// The content of out at this moment becomes the default shown by Help, so it has to be set before
// this call.
Parser& Parser::Text(const char* name, std::string* out, const char* value, const char* help) {
  return Add(name, value, help, *out, false, [out](const std::string& v, std::string*) {
    *out = v;
    return true;
  });
}

Parser& Parser::Secret(const char* name, std::string* out, const char* value, const char* help) {
  return Add(name, value, help, "", false, [out](const std::string& v, std::string*) {
    *out = v;
    return true;
  });
}

Parser& Parser::Flag(const char* name, bool* out, const char* help) {
  return Add(name, "", help, "", true, [out](const std::string&, std::string*) {
    *out = true;
    return true;
  });
}

Parser& Parser::Custom(const char* name, const char* value, const char* help,
                       std::string defaultText, Check check) {
  return Add(name, value, help, std::move(defaultText), false, std::move(check));
}

Parser& Parser::Words(std::vector<std::string>* out, const char* value, size_t min, size_t max) {
  words_ = out;
  wordsValue_ = value;
  wordsMin_ = min;
  wordsMax_ = max;
  return *this;
}

// Finds the option by name, so it must be added first; a name that matches none changes nothing.
Parser& Parser::Required(const char* name) {
  for (Option& o : options_)
    if (o.name == name) o.required = true;
  return *this;
}

Parser& Parser::Note(std::string text) {
  notes_ += text;
  if (!notes_.empty() && notes_.back() != '\n') notes_ += '\n';
  return *this;
}

// Writes out only on success and why only on refusal, so a refused number leaves the caller's
// value alone.
bool Parser::ParseInteger(const std::string& text, long long min, long long max, long long* out,
                          std::string* why) {
  // Decimal digits with an optional sign only: strtoll alone would take " 12", "0x1f", "12abc".
  size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  bool digits = i < text.size();
  for (size_t k = i; k < text.size(); ++k) digits = digits && text[k] >= '0' && text[k] <= '9';
  if (text.empty() || !digits) {
    *why = "is not a whole number";
    return false;
  }
  // strtoll does not clear errno, so an old ERANGE would refuse a good number. On overflow it
  // clamps: 99999999999999999999 becomes the largest long long, which the bounds alone would
  // accept if max were that value.
  errno = 0;
  const long long n = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || n < min || n > max) {
    *why = "is out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")";
    return false;
  }
  *out = n;
  return true;
}

std::string Parser::Help() const {
  std::string h = "usage: " + program_ + " " + usage_ + "\n";
  if (!about_.empty()) h += about_ + (about_.back() == '\n' ? "" : "\n");
  h += "\noptions:\n";
  std::vector<std::pair<std::string, const Option*>> rows;
  size_t width = 0;
  for (const Option& o : options_) {
    std::string left = "  --" + o.name + (o.value.empty() ? "" : " " + o.value);
    width = std::max(width, left.size());
    rows.emplace_back(std::move(left), &o);
  }
  rows.emplace_back("  --help", nullptr);
  for (const auto& [left, o] : rows) {
    // Two blanks follow the widest option. --help is not counted in width, so min keeps the
    // subtraction from wrapping: with width 12 its 8 characters get 6 blanks, with width 0 they
    // get 2.
    h += left + std::string(width + 2 - std::min(width, left.size()), ' ');
    if (!o) {
      h += "print this help and exit\n";
      continue;
    }
    h += o->help;
    if (o->required) h += " (required)";
    else if (!o->defaultText.empty()) h += " (default: " + o->defaultText + ")";
    h += "\n";
  }
  if (!notes_.empty()) h += "\n" + notes_;
  return h;
}

// Faults are found in a fixed order: options from left to right, then the count of words, then
// required options. The first one ends the parse, and targets set by earlier options keep their
// new values.
Parser::Outcome Parser::Parse(int argc, char** argv, std::string* message) {
  // --help anywhere before "--" wins over every other fault of the line.
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    if (std::string_view(argv[i]) == "--help") {
      *message = Help();
      return Outcome::Help;
    }
  }
  std::vector<option> table;
  for (const Option& o : options_)
    table.push_back({o.name.c_str(), o.value.empty() ? no_argument : required_argument, nullptr,
                     static_cast<int>(table.size())});
  // Each option's code is its index, so the help entry takes the next number; the zero entry after
  // it ends the table.
  const int helpIndex = static_cast<int>(table.size());
  table.push_back({"help", no_argument, nullptr, helpIndex});
  table.push_back({nullptr, 0, nullptr, 0});
  for (Option& o : options_) o.seen = false;

  optind = 0;  // a fresh scan (glibc), also when a caller parsed before
  opterr = 0;
  for (;;) {
    int index = -1;
    // The leading ':' makes a missing value come back as ':' and not as '?', which keeps the two
    // messages apart.
    const int c = getopt_long(argc, argv, ":", table.data(), &index);
    if (c == -1) break;
    const char* word = argv[optind - 1];
    if (c == ':') {
      *message = std::string(word) + " needs a value";
      return Outcome::Refused;
    }
    if (c == '?' || c < 0 || c > helpIndex) {
      *message = std::string("unknown option ") + word;
      return Outcome::Refused;
    }
    // getopt_long takes a unique abbreviation for the whole name: refused here, so that a
    // shortened or mistyped name never passes for another option.
    const char* token = optarg && optarg == argv[optind - 1] && optind >= 2 ? argv[optind - 2] : word;
    // For "--port 80" optarg is the last word taken, so token is the one before it; for
    // "--port=80" optarg lies inside the word. "--se=1" is cut to "--se" here and refused, though
    // getopt_long matched it to seed.
    std::string_view given(token);
    given = given.substr(0, given.find('='));
    const std::string whole = c == helpIndex ? std::string("help") : options_[c].name;
    if (given != "--" + whole) {
      *message = "unknown option " + std::string(given) + " (--" + whole + "?)";
      return Outcome::Refused;
    }
    if (c == helpIndex) continue;
    Option& o = options_[c];
    o.seen = true;
    const std::string value = optarg ? optarg : "";
    std::string why;
    if (!o.check(value, &why)) {
      *message = "--" + o.name + " \"" + value + "\" " + why;
      return Outcome::Refused;
    }
  }
  // getopt_long has moved the plain words behind the options, so "A --data d B" leaves A and B
  // here, in that order.
  std::vector<std::string> words(argv + optind, argv + argc);
  if (!words_ && !words.empty()) {
    *message = "unexpected word \"" + words.front() + "\"";
    return Outcome::Refused;
  }
  if (words_) {
    if (words.size() < wordsMin_) {
      *message = wordsValue_ + " missing";
      return Outcome::Refused;
    }
    if (words.size() > wordsMax_) {
      *message = "unexpected word \"" + words[wordsMax_] + "\"";
      return Outcome::Refused;
    }
    *words_ = std::move(words);
  }
  // Goes by seen and not by the target's content, since a default may already stand there.
  for (const Option& o : options_) {
    if (o.required && !o.seen) {
      *message = "--" + o.name + " must be given";
      return Outcome::Refused;
    }
  }
  return Outcome::Run;
}

std::optional<int> Parser::ParseOrExit(int argc, char** argv) {
  std::string message;
  switch (Parse(argc, argv, &message)) {
    case Outcome::Run:
      return std::nullopt;
    case Outcome::Help:
      std::fputs(message.c_str(), stdout);
      return 0;
    case Outcome::Refused:
      break;
  }
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program_.c_str(), message.c_str(),
               program_.c_str());
  return 2;
}

}  // namespace korlan::cli
