/*
 * Export builds the whole plain image in memory, header first, then each group block followed by
 * its indicator records, and enciphers it onto the target only at the end, so a declined overwrite
 * leaves the old file as it was. Import walks the same layout back: it deciphers, checks magic and
 * version, then alternates between groups and records, steered by the marker byte before each.
 * Both sides take their key from IndexExportKey, so a file reads back only where that setting is
 * the same. Apart from a declined overwrite, outcomes are reported in boxes here as well as
 * returned.
 */
#include "client/formula/index_export.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "client/foundation/configure_mgr.h"
#include "client/formula/index_image.h"
#include "platform/win32/files.h"
#include "platform/win32/messagebox.h"

namespace {

constexpr char kMagic[] = "QiOutprt";
// The array above also holds a terminating zero, 9 bytes in all; the file carries only the first
// 8.
constexpr size_t kMagicSize = 8;
constexpr int32_t kFormatVersion = 1;
constexpr char kExtension[] = ".qio";

void Box(HWND owner, const char* text, const char* caption, UINT icon) {
  MessageBoxA(owner, text, caption, icon | MB_TOPMOST);
}

void CountBox(HWND owner, const char* format, const char* caption, int count) {
  char text[128];
  std::snprintf(text, sizeof text, format, count);
  Box(owner, text, caption, MB_ICONINFORMATION);
}

// A directory of that name counts as existing too.
bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

// Shared by every installation, so only the shipped default counts.
std::string IndexExportKey() {
  return ConfigureMgr::GetInstance()->GetString(4, "Index", "ExportKey", "", true);
}

// Assigning drops whatever the image held, so one object can be started again. These 12 bytes must
// precede the first group.
void BeginIndexExport(IndexExportImage* image) {
  image->bytes.assign(kMagic, kMagicSize);
  kformula::AppendInt32(&image->bytes, kFormatVersion);
}

// Must come before the records of its group: the import puts records into the group block it read
// last.
void WriteExportGroup(const CQxIndexGroup& group, IndexExportImage* image) {
  image->bytes += '\0';
  kformula::AppendField(&image->bytes, group.name, sizeof group.name);
}

void WriteExportIndex(const CQxIndex& indicator, IndexExportImage* image) {
  image->bytes += '\1';
  kformula::AppendIndexRecord(&image->bytes, indicator);
}

bool FinishIndexExport(HWND owner, const IndexExportImage& image, const char* target) {
  if (kformula::WriteEncipheredFile(target, IndexExportKey().c_str(), image.bytes)) return true;
  Box(owner, "导出指标时出现错误：写入文件失败。  ", "错误", MB_ICONERROR);
  return false;
}

std::string WithExportExtension(const std::string& path) {
  // The size counts the terminating zero, so n is 4. The length test below comes first because the
  // subtraction would wrap for a shorter name.
  const size_t n = sizeof kExtension - 1;
  if (path.size() >= n && strcasecmp(path.c_str() + path.size() - n, kExtension) == 0)
    return path;
  return path + kExtension;
}

IndexExportResult ExportIndicators(HWND owner, const std::vector<IndexExportPart>& parts,
                                   const std::string& chosenPath,
                                   const IndexExportPrompts& prompts) {
  IndexExportResult result{IndexExportOutcome::kExported, 0, WithExportExtension(chosenPath)};
  // The question concerns the finished name: for "KEEP" it is KEEP.qio that is looked up.
  if (Exists(result.path)) {
    bool overwrite = false;
    if (prompts.confirmOverwrite) {
      overwrite = prompts.confirmOverwrite(result.path);
    } else {
      char text[700];
      std::snprintf(text, sizeof text, "文件 %s 已存在，覆盖吗？  ", result.path.c_str());
      overwrite = MessageBoxA(owner, text, "确认", MB_ICONQUESTION | MB_YESNO | MB_TOPMOST) == IDYES;
    }
    if (!overwrite) {
      result.outcome = IndexExportOutcome::kDeclined;
      return result;
    }
  }

  IndexExportImage image;
  BeginIndexExport(&image);
  bool haveRemembered = false;
  std::string remembered;
  bool applyToAll = true;  // one prompt serves the whole export: the tick carries over
  for (const IndexExportPart& part : parts) {
    if (!part.group) continue;
    // Written before any password is settled, so a group whose indicators are all skipped still
    // stands in the file and is created empty by an import that lacks it.
    WriteExportGroup(*part.group, &image);
    for (const CQxIndex* x : part.indicators) {
      if (!x) continue;
      // The remembered password is compared with each indicator's own, so one with a different
      // password is still asked for.
      if ((x->flags & kIndexPasswordProtected) &&
          !(haveRemembered && strcasecmp(remembered.c_str(), x->password) == 0)) {
        std::string text;
        // Repeats until the text matches or the prompt is cancelled. Without an askPassword it
        // ends at once with the text still empty.
        while (prompts.askPassword && prompts.askPassword(*x, &text, &applyToAll) &&
               strcasecmp(text.c_str(), x->password) != 0) {
        }
        // The text left in the box decides, also when the prompt was cancelled.
        if (strcasecmp(text.c_str(), x->password) != 0) continue;  // skipped; the walk goes on
        // Only one password is remembered at a time: one that had to be asked for later replaces
        // it.
        if (applyToAll) {
          haveRemembered = true;
          remembered = x->password;
        }
      }
      WriteExportIndex(*x, &image);
      ++result.count;
    }
  }

  if (result.count == 0) {
    // Nothing worth a file: also one the user agreed to overwrite goes.
    DeleteFileA(result.path.c_str());
    result.outcome = IndexExportOutcome::kNothingExported;
    Box(owner, "没有导出任何指标。  ", "提示", MB_ICONINFORMATION);
    return result;
  }
  if (!FinishIndexExport(owner, image, result.path.c_str())) {
    result.outcome = IndexExportOutcome::kFailed;
    return result;
  }
  CountBox(owner, "共导出 %d 个指标。  ", "提示", result.count);
  return result;
}

int ImportIndexFile(HWND owner, CQxIndexManager& manager, const char* path) {
  std::string plain;
  switch (kformula::ReadEncipheredFile(path, IndexExportKey().c_str(), &plain)) {
    case kformula::CipherRead::kRead: break;
    case kformula::CipherRead::kUnreadable:
      Box(owner, "导入时出现错误，无法读取文件。  ", "错误", MB_ICONERROR);
      return -1;
    default:
      Box(owner, "导入时出现错误，可能是文件格式不正确。  ", "错误", MB_ICONERROR);
      return -1;
  }

  kformula::ImageReader in(plain);
  char magic[kMagicSize];
  int32_t version = 0;
  uint8_t marker = 1;
  if (!in.Read(magic, sizeof magic) || std::memcmp(magic, kMagic, kMagicSize) != 0) {
    Box(owner, "指标导出文件格式不正确。  ", "错误", MB_ICONERROR);
    return -1;
  }
  if (!in.ReadInt32(&version) || version != kFormatVersion) {
    Box(owner, "指标导出文件版本太新，无法识别。请下载使用最新版本的行情软件。  ", "错误",
        MB_ICONERROR);
    return -1;
  }
  // A header with nothing behind it, or with a record where a group belongs, is an accepted file
  // holding no indicators: 0, not -1.
  if (!in.Read(&marker, 1) || marker != 0) {
    CountBox(owner, "共导入 %d 个指标。  ", "导入完毕", 0);
    return 0;
  }

  // Held across the questions too, so no other holder of this lock can change the store between
  // finding an indicator and overwriting it.
  EAutoLock hold(manager.Lock());
  int count = 0;
  CQxIndex working;
  bool going = true;
  while (going) {
    char name[32];
    // The group's marker is already consumed here: the first by the check above, later ones by the
    // inner loop.
    if (!in.Read(name, sizeof name)) break;
    name[31] = 0;
    CQxIndexGroup* group = manager.FindGroup(name);
    if (!group) {
      group = new CQxIndexGroup;
      std::memcpy(group->name, name, sizeof group->name);
      manager.AddGroup(group);
    }
    while (true) {
      // The file has no end mark; running out of bytes is the normal end.
      if (!in.Read(&marker, 1)) {
        going = false;
        break;
      }
      if (marker == 0) break;  // the next group block
      bool compiled = false;
      size_t start = 0;
      if (kformula::ReadIndexRecord(in, &working, &compiled, &start) !=
          kformula::RecordStatus::kRead) {
        going = false;  // a cut record: keep what was taken
        break;
      }
      // The reader already stands behind this record, so the walk goes on with the next one.
      if (!compiled) continue;
      // Searches the whole store, not just this group: an indicator kept elsewhere is replaced
      // there, and the group from the file may stay empty.
      if (CQxIndex* existing = manager.Find(working.name)) {
        char text[128];
        std::snprintf(text, sizeof text, "指标 %s 已存在，是否覆盖？  ", working.name);
        const int answer =
            MessageBoxA(owner, text, "确认", MB_ICONQUESTION | MB_YESNOCANCEL | MB_TOPMOST);
        if (answer == IDCANCEL) {
          going = false;
          break;
        }
        if (answer != IDYES) continue;
        existing->Assign(working);  // keeps its group and its place in the chain
      } else {
        auto* fresh = new CQxIndex;
        fresh->Assign(working);
        group->Add(fresh);
      }
      ++count;
    }
  }
  CountBox(owner, "共导入 %d 个指标。  ", "导入完毕", count);
  return count;
}
