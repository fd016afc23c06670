#include "client/formula/index_params.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <strings.h>
#include <vector>

#include "client/foundation/util_data.h"
#include "client/formula/agent_seam.h"
#include "client/formula/index_image.h"
#include "client/formula/index_store.h"
#include "platform/win32/files.h"
#include "platform/win32/messagebox.h"

namespace {

constexpr size_t kRecordsStart = 4;

enum class ParamFile {
  kRead,        // version 1, cut after its last whole record
  kMissing,     // no file, or one of another version that was just renamed aside
  kUnreadable,  // a file that exists but cannot be read: it must not be saved over
};

// Reads the file. One of another version is renamed aside and reported, so neither a load nor a
// save loses it.
ParamFile ReadParamFile(const std::string& path, std::string* bytes) {
  bytes->clear();
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return ParamFile::kMissing;
  if (!kformula::ReadWholeFile(path.c_str(), bytes)) return ParamFile::kUnreadable;
  int32_t version = 0;
  if (bytes->size() >= kRecordsStart) std::memcpy(&version, bytes->data(), 4);
  if (version != kParamFileVersion) {
    const std::string aside = kformula::SetFileAside(path.c_str());
    char text[1200];
    std::snprintf(text, sizeof text, "指标参数文件 %s 无法识别，原文件已改名保存为 %s。  ",
                  path.c_str(), aside.empty() ? "（改名失败）" : aside.c_str());
    MessageBoxA(nullptr, text, "提示", MB_ICONWARNING | MB_TOPMOST);
    bytes->clear();
    // Not moved aside: it is still there and must not be saved over.
    return aside.empty() ? ParamFile::kUnreadable : ParamFile::kMissing;
  }
  const size_t records = (bytes->size() - kRecordsStart) / sizeof(IndexParamRecord);
  bytes->resize(kRecordsStart + records * sizeof(IndexParamRecord));
  return ParamFile::kRead;
}

// The offset of the record of that name, 0 when none. Records lie unaligned in the file, so
// their values are reached by offset.
size_t FindRecord(const std::string& bytes, const char* name) {
  for (size_t at = kRecordsStart; at + sizeof(IndexParamRecord) <= bytes.size();
       at += sizeof(IndexParamRecord)) {
    char held[17] = {};
    std::memcpy(held, bytes.data() + at, 16);
    if (strcasecmp(held, name) == 0) return at;
  }
  return 0;
}

size_t ValueOffset(size_t record, uint32_t param, int slot) {
  return record + offsetof(IndexParamRecord, values) + (param * kParamSlots + slot) * 8;
}

void LoadOne(CQxIndex* x, int slot) {
  if (!x->name[0] || x->paramCount == 0) return;
  const CQxIndex* stored = QxIndexManager.Find(x->name);
  const std::string path = IndexParamFilePath();
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (!stored) return;  // nothing to fall back on: the values stay
    for (uint32_t p = 0; p < x->paramCount && p < stored->paramCount; ++p)
      x->params[p].value = stored->params[p].value;
    return;
  }
  std::string bytes;
  if (ReadParamFile(path, &bytes) != ParamFile::kRead || slot < 0 || slot >= kParamSlots) return;
  const size_t record = FindRecord(bytes, x->name);
  if (!record) return;
  for (uint32_t p = 0; p < x->paramCount; ++p) {
    // The parameter records are packed: read their fields into locals, bind no reference.
    const double minimum = x->params[p].minimum;
    const double maximum = x->params[p].maximum;
    double v = 0;
    std::memcpy(&v, bytes.data() + ValueOffset(record, p, slot), sizeof v);
    if (!std::isfinite(v)) {
      x->params[p].value = x->params[p].defaultValue;
      continue;
    }
    if (v > maximum) v = maximum;
    if (!(v >= minimum)) v = minimum;
    x->params[p].value = v;
  }
}

}  // namespace

std::string IndexParamFilePath() { return std::string(UserPath) + "iparam.dat"; }

void CQxIndex::LoadParamOverrides(CQxIndex* indicator, int slot) {
  std::vector<CQxIndex*> chain;
  for (CQxIndex* x = indicator; x; x = x->next) chain.push_back(x);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) LoadOne(*it, slot);
}

void CQxIndex::SaveParamOverrides(CQxIndex* x, int slot) {
  if (!x || !x->name[0] || x->paramCount == 0 || slot < 0 || slot >= kParamSlots) return;
  const CQxIndex* stored = QxIndexManager.Find(x->name);

  IndexParamRecord fresh{};
  std::memcpy(fresh.name, x->name, sizeof fresh.name);
  for (uint32_t p = 0; p < x->paramCount; ++p) {
    // Packed records: their fields are copied into locals, never chosen by a ?: (which would
    // bind the misaligned field itself).
    const double own = x->params[p].value;
    // Without a stored definition the other cycles take the parameter's own default.
    double other = x->params[p].defaultValue;
    if (stored && p < stored->paramCount) other = stored->params[p].value;
    for (int k = 0; k < kParamSlots; ++k) fresh.values[p][k] = slot == 0 || k == slot ? own : other;
  }
  // Blocks without a parameter read as "no value", so one added to the indicator later loads
  // its default rather than a zero pushed up to its minimum.
  for (uint32_t p = x->paramCount; p < kIndexMaxParams; ++p)
    for (int k = 0; k < kParamSlots; ++k) fresh.values[p][k] = std::numeric_limits<double>::quiet_NaN();

  const std::string path = IndexParamFilePath();
  std::string bytes;
  const ParamFile read = ReadParamFile(path, &bytes);
  if (read == ParamFile::kUnreadable) {
    // Writing a fresh file would lose the values of every other indicator held there.
    char text[1200];
    std::snprintf(text, sizeof text, "指标参数文件 %s 无法读取，参数未能保存。  ", path.c_str());
    MessageBoxA(nullptr, text, "提示", MB_ICONWARNING | MB_TOPMOST);
    return;
  }
  if (read == ParamFile::kMissing) {
    bytes.assign(reinterpret_cast<const char*>(&kParamFileVersion), 4);
    bytes.append(reinterpret_cast<const char*>(&fresh), sizeof fresh);
  } else if (const size_t record = FindRecord(bytes, x->name)) {
    if (slot == 0) {
      std::memcpy(bytes.data() + record, &fresh, sizeof fresh);
    } else {
      for (uint32_t p = 0; p < x->paramCount; ++p) {
        const double value = x->params[p].value;
        std::memcpy(bytes.data() + ValueOffset(record, p, slot), &value, 8);
      }
    }
  } else {
    bytes.append(reinterpret_cast<const char*>(&fresh), sizeof fresh);
  }
  kformula::ReplaceFileWith(path.c_str(), bytes);  // a failure keeps the old file as it was
}

// ---- COverlappedStock ----------------------------------------------------------------------

COverlappedStock::COverlappedStock()
    : code{}, record(nullptr), instrument(), indicator(nullptr), flag(1), viewData{}, viewText{},
      agentA(-1), agentB(-1), next(nullptr) {}

COverlappedStock::~COverlappedStock() {
  delete indicator;
  while (next) {
    COverlappedStock* rest = next->next;
    next->next = nullptr;
    delete next;
    next = rest;
  }
}

void COverlappedStock::CancelRequests(COverlappedStock* entry, HWND window) {
  std::vector<COverlappedStock*> chain;
  for (COverlappedStock* e = entry; e; e = e->next) chain.push_back(e);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (int32_t* agent : {&(*it)->agentA, &(*it)->agentB}) {
      if (*agent == -1) continue;
      GetDataAgentSeam().Release(*agent, window, 0);
      *agent = -1;
    }
  }
}
