// Indicator export files (.qio): indicator definitions passed between installations. A file is
// a CDesEnc file under the export key over a plain image: "QiOutprt", int32 version 1, then
// group blocks (marker 0 and a 32-byte name) each followed by indicator records (a non-zero
// marker and the record of the store files). The image is built and read in memory only, and
// the chosen file is replaced whole through a temporary file beside it.
//
// GUI thread, inside the indicator manager dialog, which runs while its caller holds the
// store's lock; the import takes that (recursive) lock itself as well.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/formula/index_store.h"
#include "platform/win32/types.h"

// The export key: the setting [Index] ExportKey of the default layer of Setting.ini.
std::string IndexExportKey();

// The plain image of an export under construction.
struct IndexExportImage {
  std::string bytes;
};

// Starts the image with the magic and the version.
void BeginIndexExport(IndexExportImage* image);
void WriteExportGroup(const CQxIndexGroup& group, IndexExportImage* image);
void WriteExportIndex(const CQxIndex& indicator, IndexExportImage* image);
// Enciphers the image onto target; false after the box "导出指标时出现错误：写入文件失败。  ".
bool FinishIndexExport(HWND owner, const IndexExportImage& image, const char* target);

// One group of an export and the indicators chosen from it, in store order.
struct IndexExportPart {
  const CQxIndexGroup* group;
  std::vector<const CQxIndex*> indicators;
};

// Where the dialogs come in. Empty members take the defaults noted.
struct IndexExportPrompts {
  // The target exists: true overwrites it, false lets the caller ask for another name.
  // Default: the question box "文件 %s 已存在，覆盖吗？  ".
  std::function<bool(const std::string& path)> confirmOverwrite;
  // The password of a protected indicator: *text keeps what was typed from one prompt to the
  // next, *applyToAll is the "use this password for all" box (ticked at the first prompt, then
  // as the user left it). False: cancelled; the indicator is still written when *text holds
  // its password. Default: always cancelled.
  std::function<bool(const CQxIndex& indicator, std::string* text, bool* applyToAll)> askPassword;
};

enum class IndexExportOutcome {
  kExported,         // count indicators written to path
  kNothingExported,  // none written: no file left at path ("没有导出任何指标。  " shown)
  kDeclined,         // the target exists and was not to be overwritten: ask for another name
  kFailed,           // the file could not be written (reported)
};

struct IndexExportResult {
  IndexExportOutcome outcome;
  int count;
  std::string path;  // the chosen name, ".qio" appended when it lacked the extension
};

// The chosen name with ".qio" appended unless it already ends so (compared without case).
std::string WithExportExtension(const std::string& path);

// Writes the parts into chosenPath: the extension rule, the overwrite question, the password
// of every protected indicator (a remembered one, equal without case, asks no more), and the
// closing count box "共导出 %d 个指标。  ".
IndexExportResult ExportIndicators(HWND owner, const std::vector<IndexExportPart>& parts,
                                   const std::string& chosenPath,
                                   const IndexExportPrompts& prompts = {});

// Reads an export file into manager: groups found without case or appended, each record that
// compiles added at the end of its group or, after "指标 %s 已存在，是否覆盖？  " (Yes/No/
// Cancel), copied over the stored indicator of that name. Reports the count in
// "共导入 %d 个指标。  " (also after Cancel or a cut file) and returns it; -1 when the file was
// refused (reported).
int ImportIndexFile(HWND owner, CQxIndexManager& manager, const char* path);
