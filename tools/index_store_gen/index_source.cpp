/*
 * Turns indicator source text into compiled indicators filed in a CQxIndexManager. Run cuts the
 * text into numbered lines and sends single-line keys to Field and indented texts to Block, which
 * fill the indicator held in current_. Finish compiles that indicator and hands it to group_; it
 * runs at the next group or indicator line and at the end of the text, so the keys inside an
 * indicator may come in any order. The first fault sets *error and returns false up through the
 * callers.
 */
#include "tools/index_store_gen/index_source.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "platform/win32/text.h"

namespace kindexgen {
namespace {

struct Line {
  int number;
  std::string text;
};

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

bool Indented(const std::string& s) { return !s.empty() && (s[0] == ' ' || s[0] == '\t'); }

std::vector<std::string> SplitComma(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, ',');) out.push_back(Trim(item));
  return out;
}

// Accepts s only when strtod consumes it to the end, so "1x" fails. The empty string is refused
// first, because strtod would consume nothing and still leave end at the terminator.
bool ParseDouble(const std::string& s, double* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return end && *end == 0;
}

class Parser {
 public:
  Parser(const std::string& fileName, CQxIndexManager* manager, std::string* error)
      : file_(fileName), manager_(manager), error_(error) {}
  // An indicator still being read when a fault ended the source was never filed.
  ~Parser() { delete current_; }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  bool Run(const std::string& text) {
    std::vector<Line> lines;
    std::stringstream in(text);
    int number = 0;
    for (std::string s; std::getline(in, s);) {
      if (!s.empty() && s.back() == '\r') s.pop_back();
      lines.push_back({++number, s});
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      const Line& line = lines[i];
      const std::string t = Trim(line.text);
      // Tested before the indentation, so blank and comment lines may be indented here. Inside a
      // block an indented '#' line belongs to the text, since the loop below takes it first.
      if (t.empty() || t[0] == '#') continue;
      if (Indented(line.text)) return Fail(line.number, "indented line outside a block");
      const size_t colon = t.find(':');
      if (colon == std::string::npos) return Fail(line.number, "expected \"key: value\"");
      const std::string key = Trim(t.substr(0, colon));
      const std::string value = Trim(t.substr(colon + 1));
      if (key == "formula" || key == "usage") {
        if (!current_) return Fail(line.number, key + " outside an indicator");
        const int first = line.number + 1;
        std::vector<std::string> block;
        // Advances the outer loop's i as well, so the block's lines are not read again as keys.
        // Blank lines are taken along because they may stand between indented ones; Block drops
        // those at the end.
        while (i + 1 < lines.size() &&
               (Trim(lines[i + 1].text).empty() || Indented(lines[i + 1].text)))
          block.push_back(lines[++i].text);
        if (!Block(key, value, block, first)) return false;
        continue;
      }
      if (!Field(line.number, key, value)) return false;
    }
    return Finish();
  }

 private:
  bool Fail(int line, const std::string& message) {
    *error_ = file_ + ":" + std::to_string(line) + ": " + message;
    return false;
  }

  // The limit counts bytes after conversion: 31 bytes hold 15 two-byte characters. Field copies
  // the results into fixed arrays with memcpy, so the check has to come first.
  bool ToGbk(int line, const std::string& utf8, size_t limit, const char* what, std::string* out) {
    if (!kwin::Utf8ToGbkStrict(utf8, *out))
      return Fail(line, std::string(what) + " is not representable in GBK");
    if (out->size() > limit)
      return Fail(line, std::string(what) + " longer than " + std::to_string(limit) + " bytes");
    return true;
  }

  bool Field(int line, const std::string& key, const std::string& value) {
    std::string gbk;
    if (key == "group") {
      // Files the pending indicator before group_ changes; later it would land in the new group.
      if (!Finish()) return false;
      if (value.empty()) return Fail(line, "empty group name");
      if (!ToGbk(line, value, 31, "group name", &gbk)) return false;
      group_ = manager_->FindGroup(gbk.c_str());
      if (!group_) {
        group_ = new CQxIndexGroup;
        std::memcpy(group_->name, gbk.data(), gbk.size());
        manager_->AddGroup(group_);
      }
      return true;
    }
    if (key == "indicator") {
      if (!Finish()) return false;
      if (!group_) return Fail(line, "indicator before any group");
      if (value.empty()) return Fail(line, "empty indicator name");
      if (!ToGbk(line, value, 15, "indicator name", &gbk)) return false;
      if (manager_->Find(gbk.c_str())) return Fail(line, "indicator " + value + " defined twice");
      current_ = new CQxIndex;
      std::memcpy(current_->name, gbk.data(), gbk.size());
      currentLine_ = line;
      formulaLine_ = 0;
      // Without this an indicator lacking a formula would be compiled with the one before it.
      formula_.clear();
      return true;
    }
    if (!current_) return Fail(line, key + " outside an indicator");
    if (key == "description") {
      if (!ToGbk(line, value, 511, "description", &gbk)) return false;
      std::memcpy(current_->description, gbk.data(), gbk.size());
      return true;
    }
    if (key == "placement") {
      static const char* const kPlacements[] = {"own", "overlay", "main"};
      // The index is the value stored under the placement mask: own 0, overlay 1, main 2. The old
      // bits are cleared first, so a later placement line replaces an earlier one.
      for (uint32_t p = 0; p < 3; ++p)
        if (value == kPlacements[p]) {
          current_->flags = (current_->flags & ~kIndexPlacementMask) | p;
          return true;
        }
      return Fail(line, "placement must be own, overlay or main");
    }
    if (key == "flags") {
      std::stringstream words(value);
      for (std::string w; words >> w;) {
        if (w == "system") current_->flags |= kIndexSystem;
        else if (w == "own-axis") current_->flags |= kIndexOwnAxis;
        else return Fail(line, "unknown flag " + w);
      }
      return true;
    }
    if (key == "param") {
      const std::vector<std::string> f = SplitComma(value);
      CQxIndexParam p{};
      if (f.size() != 5) return Fail(line, "param: name, minimum, maximum, default, step");
      if (!ToGbk(line, f[0], 31, "parameter name", &gbk)) return false;
      std::memcpy(p.name, gbk.data(), gbk.size());
      if (!ParseDouble(f[1], &p.minimum) || !ParseDouble(f[2], &p.maximum) ||
          !ParseDouble(f[3], &p.defaultValue) || !ParseDouble(f[4], &p.step))
        return Fail(line, "parameter values must be numbers");
      // Written as negated conditions so that a NaN, which strtod accepts, fails too. For "N, 5,
      // 1, 3, 1" the test 5 <= 3 fails.
      if (!(p.minimum <= p.defaultValue && p.defaultValue <= p.maximum) || !(p.step > 0))
        return Fail(line, "parameter needs minimum <= default <= maximum and a positive step");
      p.value = p.defaultValue;
      if (!current_->AddParam(p)) return Fail(line, "repeated parameter or more than 16");
      return true;
    }
    return Fail(line, "unknown key " + key);
  }

  bool Block(const std::string& key, const std::string& value, std::vector<std::string> block,
             int firstLine) {
    if (!value.empty()) return Fail(firstLine - 1, key + ": the text goes on indented lines");
    while (!block.empty() && Trim(block.back()).empty()) block.pop_back();
    // The common indentation is the smallest one among the lines with text, a tab counting as one
    // character. Lines indented by 4 and 6 give 4, so the second keeps two spaces.
    size_t indent = std::string::npos;
    for (const std::string& s : block)
      if (!Trim(s).empty()) indent = std::min(indent, s.find_first_not_of(" \t"));
    std::string utf8;
    for (size_t k = 0; k < block.size(); ++k) {
      if (k) utf8 += "\r\n";
      // Blank lines may be shorter than the indentation, where substr would throw; they become
      // empty lines.
      if (block[k].size() > indent) utf8 += block[k].substr(indent);
    }
    std::string gbk;
    if (!ToGbk(firstLine, utf8, 1u << 20, key.c_str(), &gbk)) return false;
    if (key == "usage") {
      current_->SetUsage(gbk.c_str());
    } else {
      formula_ = gbk;
      formulaLine_ = firstLine;
    }
    return true;
  }

  // Compiles and files the indicator being read, if any.
  bool Finish() {
    if (!current_) return true;
    CQxIndex* x = current_;
    // x is owned here from now on: clearing current_ keeps the destructor from deleting it a
    // second time, and each failing return below deletes it itself.
    current_ = nullptr;
    const std::string name = kwin::GbkToUtf8(x->name);
    if (!(x->flags & kIndexSystem)) {
      delete x;
      return Fail(currentLine_, "indicator " + name + " lacks the system flag");
    }
    if (formula_.empty()) {
      delete x;
      return Fail(currentLine_, "indicator " + name + " has no formula");
    }
    const uint32_t flags = x->flags;
    if (!x->Compile(formula_.c_str(), true)) {
      int line = formulaLine_, column = 1;
      for (int32_t k = 0; k < x->errorPos && k < static_cast<int32_t>(formula_.size()); ++k) {
        if (formula_[k] == '\n') {
          ++line;
          column = 1;
        } else if (formula_[k] != '\r') {
          ++column;
        }
      }
      const std::string message = kwin::GbkToUtf8(x->errorText);
      delete x;
      return Fail(line, "indicator " + name + ", column " + std::to_string(column) + ": " +
                            message);
    }
    // Keeps the flags as the source set them and takes only the full-recalculation bit from the
    // compiler.
    x->flags = flags | (x->flags & kIndexFullRecalc);
    group_->Add(x);
    return true;
  }

  std::string file_;
  CQxIndexManager* manager_;
  std::string* error_;
  // Set by the last group line; it is non-null whenever current_ is, because Field refuses an
  // indicator without a group.
  CQxIndexGroup* group_ = nullptr;
  CQxIndex* current_ = nullptr;
  int currentLine_ = 0;
  int formulaLine_ = 0;
  std::string formula_;
};

}  // namespace

// Each call has a new Parser, so a source must name its own group even when an earlier one did.
// After a fault the indicators filed before it stay in manager.
bool ParseIndicatorSource(const std::string& text, const std::string& fileName,
                          CQxIndexManager* manager, std::string* error) {
  Parser parser(fileName, manager, error);
  return parser.Run(text);
}

bool ReadIndicatorFolder(const std::string& folder, CQxIndexManager* manager, std::string* error) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With ec a folder that cannot be opened gives an empty range instead of an exception, and is
  // reported after the loop.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".ind") files.push_back(entry.path());
  if (ec) {
    *error = folder + ": " + ec.message();
    return false;
  }
  if (files.empty()) {
    *error = folder + ": no indicator sources (*.ind)";
    return false;
  }
  // Directory order is unspecified; sorting fixes the order in which groups and indicators enter
  // the manager.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A failed open shows in the state of in. An empty file only sets the fail bit of text, so it
    // passes and adds nothing.
    if (!in) {
      *error = path.string() + ": cannot be read";
      return false;
    }
    if (!ParseIndicatorSource(text.str(), path.filename().string(), manager, error)) return false;
  }
  return true;
}

std::string ReadStoreKey(const std::string& settingsPath) {
  return ConfigureMgr::GetInstance()->ReadProfileString("Index", "StoreKey", "",
                                                        settingsPath.c_str());
}

}  // namespace kindexgen
