// The close walk of the rooms' dialog tests covers every form the program can open: each class
// of client/ that derives from the form base, directly or through another form, stands in one of
// the tables of client/*/dialogs_close_gui_test.cpp or among the exclusions below with its reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// KORLAN_TESTDATA_DIR is client/controls/testdata.
fs::path ClientFolder() { return fs::path(KORLAN_TESTDATA_DIR).parent_path().parent_path(); }

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool IsTestFile(const fs::path& p) { return p.filename().string().find("test") != std::string::npos; }

// Forms that are no top-level window a user closes, and where their closing is tested instead.
const std::map<std::string, const char*>& Exclusions() {
  static const std::map<std::string, const char*> excluded = {
      // Its Esc is swallowed by the keyboard hook; its key is Alt+F4 (退出系统), which asks the
      // exit question: CommandsTest.HookRunsHotkeysAndOpensTheWizard,
      // MFrameTest.CloseQueryAsksByPageAndSetting and the exit paths of client/startup.
      {"TMFrame", "the main form, closed by Alt+F4, 退出系统 and its ×"},
      {"TMultiViewMain", "a page: lives inside the main form and goes with the page commands"},
      {"TMultiViewChild", "a pane of a page, inside the main form"},
      {"TTranspWnd", "the border-drag overlay: shown only while a border is dragged"},
  };
  return excluded;
}

bool IsPane(const std::string& name, const std::map<std::string, std::string>& bases) {
  for (std::string at = name; bases.count(at); at = bases.at(at))
    if (at == "TMultiViewChild" && name != at) return true;
  return false;
}

TEST(DialogsCloseCoverage, TheWalkCoversEveryFormTheProgramCanOpen) {
  const std::regex derived(R"(class\s+(\w+)\s*(?:final\s*)?:\s*public\s+(\w+))");
  std::map<std::string, std::string> bases;
  std::set<std::string> tabled;
  const std::regex tableEntry(R"(\{\s*\"(T\w+)[ \"])");
  for (const auto& e : fs::recursive_directory_iterator(ClientFolder())) {
    if (!e.is_regular_file()) continue;
    const fs::path& p = e.path();
    const std::string text = ReadAll(p);
    if (p.filename() == "dialogs_close_gui_test.cpp") {
      for (std::sregex_iterator m(text.begin(), text.end(), tableEntry), end; m != end; ++m)
        tabled.insert((*m)[1]);
      continue;
    }
    if (IsTestFile(p) || (p.extension() != ".h" && p.extension() != ".cpp")) continue;
    for (std::sregex_iterator m(text.begin(), text.end(), derived), end; m != end; ++m)
      bases[(*m)[1]] = (*m)[2];
  }
  std::set<std::string> forms;
  for (const auto& [name, base] : bases) {
    std::string at = name;
    for (int depth = 0; depth < 16 && bases.count(at); ++depth) {
      if (bases.at(at) == "TForm") {
        forms.insert(name);
        break;
      }
      at = bases.at(at);
    }
  }
  ASSERT_GT(forms.size(), 40u) << "the scan found the forms";
  for (const std::string& f : forms) {
    // The content views are panes too: they go with their page.
    if (Exclusions().count(f) || IsPane(f, bases)) {
      EXPECT_EQ(tabled.count(f), 0u) << f << " is excluded and in a table";
      continue;
    }
    EXPECT_EQ(tabled.count(f), 1u) << f << " is in no close walk";
  }
  for (const std::string& t : tabled) EXPECT_EQ(forms.count(t), 1u) << t << " is in a table but is no form";
}

}  // namespace
