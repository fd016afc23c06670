#include "platform/testing/temp_tree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win32/module.h"
#include "platform/win32/text.h"

namespace fs = std::filesystem;

namespace kwin::testing {

namespace {

// rel with '\\' as '/', GBK converted to UTF-8 (the path mapper's view of the same name).
std::string RelToPosix(const std::string& rel) {
  std::string utf8 = kwin::GbkToUtf8(rel);
  for (char& c : utf8)
    if (c == '\\') c = '/';  // after conversion no trail byte can be 0x5C any more
  while (!utf8.empty() && utf8.front() == '/') utf8.erase(0, 1);
  return utf8;
}

}  // namespace

TempTree::TempTree() {
  char pattern[] = "/tmp/korlan-XXXXXX";
  if (mkdtemp(pattern)) {
    path_ = pattern;
  } else {
    ADD_FAILURE() << "mkdtemp failed";
  }
}

TempTree::~TempTree() {
  if (laidOut_) {
    if (savedFolderOverride_.empty())
      ResetProgramFolder();
    else
      SetProgramFolder(savedFolderOverride_);
    if (!savedCwd_.empty() && chdir(savedCwd_.c_str()) != 0)
      ADD_FAILURE() << "cannot return to " << savedCwd_;
  }
  if (!path_.empty()) {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
}

std::string TempTree::Path(const std::string& rel) const {
  std::string r = RelToPosix(rel);
  return r.empty() ? path_ : path_ + "/" + r;
}

std::string TempTree::WindowsPath(const std::string& rel) const {
  std::string w = path_;  // mkdtemp names are ASCII
  for (char& c : w)
    if (c == '/') c = '\\';
  std::string r = rel;
  for (size_t i = 0; i < r.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(r[i]);
    if (kwin::IsGbkLeadByte(c) && i + 1 < r.size())
      ++i;  // a trail byte stays as it is, even 0x5C
    else if (c == '/')
      r[i] = '\\';
  }
  while (!r.empty() && r.front() == '\\') r.erase(0, 1);
  return r.empty() ? w : w + "\\" + r;
}

void TempTree::LayOutInstallation() {
  for (const char* d : {"korlan/bin", "korlan/cfg", "korlan/data", "KorlanUser"})
    EXPECT_TRUE(MakeFolder(d)) << d;
  if (!laidOut_) {
    savedFolderOverride_ = ProgramFolderOverride();
    char cwd[4096];
    savedCwd_ = getcwd(cwd, sizeof cwd) ? cwd : "";
    laidOut_ = true;
  }
  std::string bin = Path("korlan/bin");
  SetProgramFolder(bin);
  EXPECT_EQ(chdir(bin.c_str()), 0) << bin;
}

bool TempTree::WriteFile(const std::string& rel, const std::string& bytes) const {
  fs::path p = Path(rel);
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string TempTree::ReadFile(const std::string& rel) const {
  std::ifstream in(Path(rel), std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool TempTree::Exists(const std::string& rel) const {
  std::error_code ec;
  return fs::exists(Path(rel), ec);
}

bool TempTree::MakeFolder(const std::string& rel) const {
  std::error_code ec;
  fs::create_directories(Path(rel), ec);
  return fs::is_directory(Path(rel), ec);
}

std::vector<std::string> TempTree::Names(const std::string& rel) const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(rel.empty() ? path_ : Path(rel), ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> TempTree::ScratchFiles(const std::string& rel) const {
  std::vector<std::string> scratch;
  for (const std::string& name : Names(rel))
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) scratch.push_back(name);
  return scratch;
}

namespace {
constexpr char kRunFolderVariable[] = "KORLAN_TEST_RUN_TMPDIR";
}  // namespace

RunTempFolder::RunTempFolder() {
  const char* inherited = getenv(kRunFolderVariable);
  const char* tmp = getenv("TMPDIR");
  if (inherited && tmp && std::string(inherited) == tmp) return;
  std::string pattern = (tmp && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp")) + "/korlan-run-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    pattern = "/tmp/korlan-run-XXXXXX";
    if (!mkdtemp(pattern.data())) return;  // the shared folder then, as outside the tests
  }
  own_ = pattern;
  setenv("TMPDIR", own_.c_str(), 1);
  setenv(kRunFolderVariable, own_.c_str(), 1);
}

RunTempFolder::~RunTempFolder() {
  if (own_.empty()) return;
  std::error_code ec;
  fs::remove_all(own_, ec);
}

}  // namespace kwin::testing
