// A temporary folder for a test, removed with everything in it at destruction.
#pragma once

#include <string>
#include <vector>

namespace kwin::testing {

class TempTree {
 public:
  // Creates /tmp/korlan-XXXXXX (the test fails when it cannot).
  TempTree();
  // Removes the folder; after LayOutInstallation also restores the program folder and the
  // current directory that were in force before it.
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The folder, POSIX, without a trailing '/'.
  const std::string& path() const { return path_; }
  // path() + "/" + rel, POSIX (rel may use '\\' or '/', GBK names are converted to UTF-8).
  std::string Path(const std::string& rel) const;
  // The absolute Windows form of rel in the tree ("\\tmp\\korlan-XXXXXX\\rel" with '\\'), GBK.
  std::string WindowsPath(const std::string& rel) const;

  // Lays out <tmp>/korlan/bin, <tmp>/korlan/cfg, <tmp>/korlan/data and <tmp>/KorlanUser and
  // makes <tmp>/korlan/bin the program folder and the current directory.
  void LayOutInstallation();

  // Writes bytes to rel, creating the folders on the way; false on failure.
  bool WriteFile(const std::string& rel, const std::string& bytes) const;
  // The bytes of rel; "" when it cannot be read (see Exists).
  std::string ReadFile(const std::string& rel) const;
  bool Exists(const std::string& rel) const;
  // Creates the folder rel and the folders on the way.
  bool MakeFolder(const std::string& rel) const;
  // The names in the folder rel ("" the tree itself), sorted, UTF-8; none when it is missing.
  std::vector<std::string> Names(const std::string& rel = "") const;
  // The names in rel of the layer's scratch files (what a write leaves when cut short).
  std::vector<std::string> ScratchFiles(const std::string& rel = "") const;

 private:
  std::string path_;
  bool laidOut_ = false;
  std::string savedFolderOverride_;
  std::string savedCwd_;
};

// While it exists, TMPDIR names a fresh folder of this test program's own (inherited by the
// programs it starts), removed at the end: test programs that run side by side, from one suite
// or from several checkouts, never meet in the per-user temporary folder's fixed names. A
// program started by a test inherits its parent's folder and leaves it in place.
class RunTempFolder {
 public:
  RunTempFolder();
  ~RunTempFolder();
  RunTempFolder(const RunTempFolder&) = delete;
  RunTempFolder& operator=(const RunTempFolder&) = delete;

 private:
  std::string own_;  // empty when inherited
};

}  // namespace kwin::testing
