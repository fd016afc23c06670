// The command-line parser every command uses: long options only ("--name VALUE" or
// "--name=VALUE"), numbers checked against their range, choices against their words, unknown
// options and stray words refused, and a --help that lists every option with its default.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korlan::cli {

// Makes stdout line-buffered, so that output redirected to a file or a pipe is complete up to
// the last line even when the command is killed.
void LineBufferStdout();

class Parser {
 public:
  // usage: the synopsis after the program name; about: what the command does (lines).
  Parser(std::string program, std::string usage, std::string about);

  // Takes the rest of the text to check it; false with why set when it is refused.
  using Check = std::function<bool(const std::string& value, std::string* why)>;

  Parser& Text(const char* name, std::string* out, const char* value, const char* help);
  // Where the default must not be shown (a password).
  Parser& Secret(const char* name, std::string* out, const char* value, const char* help);
  Parser& Flag(const char* name, bool* out, const char* help);
  // A decimal integer in [min, max].
  template <class T>
  Parser& Integer(const char* name, T* out, long long min, long long max, const char* value,
                  const char* help) {
    return Add(name, value, help, std::to_string(*out), false,
               [out, min, max](const std::string& v, std::string* why) {
                 long long n = 0;
                 if (!ParseInteger(v, min, max, &n, why)) return false;
                 *out = static_cast<T>(n);
                 return true;
               });
  }
  // One of the words; each word's value goes to out.
  template <class T>
  Parser& Choice(const char* name, T* out, std::vector<std::pair<std::string, T>> words,
                 const char* help, const char* defaultText) {
    std::string list;
    for (const auto& w : words) list += (list.empty() ? "" : "|") + w.first;
    return Add(name, list.c_str(), help, defaultText ? defaultText : "", false,
               [out, words, list](const std::string& v, std::string* why) {
                 for (const auto& w : words)
                   if (w.first == v) return *out = w.second, true;
                 *why = "is not one of " + list;
                 return false;
               });
  }
  // Anything else; repeatable when the check keeps every value.
  Parser& Custom(const char* name, const char* value, const char* help, std::string defaultText,
                 Check check);
  // The words that are not options: at least min, at most max.
  Parser& Words(std::vector<std::string>* out, const char* value, size_t min,
                size_t max = std::numeric_limits<size_t>::max());
  // An option that must be given.
  Parser& Required(const char* name);
  // Closing lines of the help (examples, exit codes).
  Parser& Note(std::string text);

  enum class Outcome { Run, Help, Refused };
  // The message is the help text for Help and the reason for Refused. argv may be permuted.
  Outcome Parse(int argc, char** argv, std::string* message);
  // Parse, with the help printed to stdout (exit code 0) or the reason and a pointer to --help
  // to stderr (exit code 2); nullopt when the command is to run.
  std::optional<int> ParseOrExit(int argc, char** argv);

  std::string Help() const;

  static bool ParseInteger(const std::string& text, long long min, long long max,
                           long long* out, std::string* why);

 private:
  struct Option {
    std::string name;
    std::string value;  // empty for a flag
    std::string help;
    std::string defaultText;
    bool required = false;
    bool seen = false;
    Check check;
  };
  Parser& Add(const char* name, const char* value, const char* help, std::string defaultText,
              bool flag, Check check);

  std::string program_, usage_, about_, notes_;
  std::vector<Option> options_;
  std::vector<std::string>* words_ = nullptr;
  std::string wordsValue_;
  size_t wordsMin_ = 0, wordsMax_ = 0;
};

}  // namespace korlan::cli
