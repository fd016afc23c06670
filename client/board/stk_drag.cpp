#include "client/board/stk_drag.h"

#include <cstdio>
#include <cstring>

#include "client/market/market_lookup.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/messages.h"
#include "platform/win32/path.h"

CReportViewDropSource* ReportViewDropSource = nullptr;

namespace {

FORMATETC TextFormat() { return FORMATETC{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

bool IsTextFormat(const FORMATETC& f) {
  return f.cfFormat == CF_TEXT && (f.dwAspect & DVASPECT_CONTENT) && (f.tymed & TYMED_HGLOBAL);
}

template <class Self>
HRESULT Answer(Self* self, REFIID riid, const IID& own, void** object) {
  if (!object) return E_INVALIDARG;
  if (riid == IID_IUnknown || riid == own) {
    *object = self;
    self->AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

template <class Self>
ULONG ReleaseRef(Self* self, int& refs) {
  const int left = --refs;
  if (left <= 0) delete self;
  return left > 0 ? static_cast<ULONG>(left) : 0;
}

// Tries file numbers from first upward until one is free; the open handle or
// INVALID_HANDLE_VALUE when a file cannot be created for another reason.
HANDLE CreateNumberedFile(const std::string& folder, uint32_t& number) {
  for (int tries = 0; tries < 100000; ++tries, ++number) {
    const std::string path = folder + "\\" + std::to_string(number) + ".txt";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

// ---- Drop source ----

HRESULT CReportViewDropSource::QueryInterface(REFIID riid, void** object) {
  return Answer(this, riid, IID_IDropSource, object);
}
ULONG CReportViewDropSource::AddRef() { return static_cast<ULONG>(++refs_); }
ULONG CReportViewDropSource::Release() { return ReleaseRef(this, refs_); }

HRESULT CReportViewDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  if (escapePressed) return DRAGDROP_S_CANCEL;
  return keyState & MK_LBUTTON ? S_OK : DRAGDROP_S_DROP;
}

HRESULT CReportViewDropSource::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }

void CreateReportViewDropSource() {
  if (!ReportViewDropSource) ReportViewDropSource = new CReportViewDropSource;
}

void ReleaseReportViewDropSource() {
  if (ReportViewDropSource) ReportViewDropSource->Release();
  ReportViewDropSource = nullptr;
}

// ---- Data object ----

CDragDropStringObject::CDragDropStringObject(const char* text) {
  if (text) std::snprintf(text_, sizeof text_, "%s", text);
}

HRESULT CDragDropStringObject::QueryInterface(REFIID riid, void** object) {
  return Answer(this, riid, IID_IDataObject, object);
}
ULONG CDragDropStringObject::AddRef() { return static_cast<ULONG>(++refs_); }
ULONG CDragDropStringObject::Release() { return ReleaseRef(this, refs_); }

HRESULT CDragDropStringObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return E_INVALIDARG;
  std::memset(medium, 0, sizeof *medium);
  if (!IsTextFormat(*format)) return DV_E_FORMATETC;
  HGLOBAL memory = GlobalAlloc(GHND, kTextSize);
  if (!memory) return E_OUTOFMEMORY;
  void* bytes = GlobalLock(memory);
  if (!bytes) {
    GlobalFree(memory);
    return E_OUTOFMEMORY;
  }
  std::memcpy(bytes, text_, kTextSize);
  GlobalUnlock(memory);
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = memory;  // the receiver frees it
  return S_OK;
}

HRESULT CDragDropStringObject::GetDataHere(FORMATETC* format, STGMEDIUM* medium) {
  return !format || !medium ? E_INVALIDARG : E_NOTIMPL;
}

HRESULT CDragDropStringObject::QueryGetData(FORMATETC* format) {
  if (!format) return E_INVALIDARG;
  return IsTextFormat(*format) ? S_OK : DV_E_FORMATETC;
}

HRESULT CDragDropStringObject::GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) {
  if (!in || !out) return E_INVALIDARG;
  *out = *in;
  out->ptd = nullptr;
  return DATA_S_SAMEFORMATETC;
}

HRESULT CDragDropStringObject::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }
HRESULT CDragDropStringObject::EnumFormatEtc(DWORD, IEnumFORMATETC** out) {
  return out ? E_NOTIMPL : E_INVALIDARG;
}
HRESULT CDragDropStringObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) {
  return OLE_E_ADVISENOTSUPPORTED;
}
HRESULT CDragDropStringObject::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT CDragDropStringObject::EnumDAdvise(IEnumSTATDATA**) { return OLE_E_ADVISENOTSUPPORTED; }

// ---- Drop targets ----

HRESULT CInstrumentDropTarget::QueryInterface(REFIID riid, void** object) {
  return Answer(this, riid, IID_IDropTarget, object);
}
ULONG CInstrumentDropTarget::AddRef() { return static_cast<ULONG>(++refs_); }
ULONG CInstrumentDropTarget::Release() { return ReleaseRef(this, refs_); }

HRESULT CInstrumentDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  *effect = DROPEFFECT_NONE;
  FORMATETC format = TextFormat();
  if (!data || data->QueryGetData(&format) != S_OK) return E_INVALIDARG;
  *effect = DROPEFFECT_COPY;
  return S_OK;
}

HRESULT CInstrumentDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
  return effect && *effect != DROPEFFECT_NONE ? S_OK : E_INVALIDARG;
}

HRESULT CInstrumentDropTarget::DragLeave() { return S_OK; }

HRESULT CInstrumentDropTarget::Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
  if (effect) *effect = DROPEFFECT_NONE;
  if (!data) return S_OK;
  FORMATETC format = TextFormat();
  STGMEDIUM medium{};
  if (data->GetData(&format, &medium) != S_OK) return S_OK;
  const char* text = static_cast<const char*>(GlobalLock(medium.hGlobal));
  if (!text) {
    ReleaseStgMedium(&medium);
    return S_OK;
  }
  const std::string folder = DroppedInstrumentFolder();
  // The text must end inside its block and fit the limit, terminator included.
  const size_t room = GlobalSize(medium.hGlobal);
  const size_t length = strnlen(text, room);
  char buffer[128] = {};
  if (!folder.empty() && length < room && static_cast<int>(length) + 1 <= textLimit_) {
    std::memcpy(buffer, text, length + 1);
    if (char* comma = std::strchr(buffer, ',')) {
      *comma = 0;
      // Any number that differs between drops: where the text lies.
      uint32_t number = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text));
      HANDLE file = CreateNumberedFile(folder, number);
      if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        const DWORD size = static_cast<DWORD>(length + 1);
        const bool ok = WriteFile(file, buffer, size, &written, nullptr) && written == size;
        CloseHandle(file);
        if (ok) {
          PostMessageA(notify_, UM_DROP_INSTRUMENTS, number,
                       static_cast<LPARAM>(MAKELONG(point.x, point.y)));
        }
      }
    }
  }
  GlobalUnlock(medium.hGlobal);
  ReleaseStgMedium(&medium);
  return S_OK;
}

// ---- Board and chart side ----

std::string InstrumentDragText(const STKPTR& stk) {
  const STKINFO* info = GetStkInfo(stk);
  if (!info || stk.market >= MarketCount) return std::string();
  const TMarketData* market = GetMarketData(stk.market);
  char text[64] = {};
  std::snprintf(text, sizeof text, "%.*s,%.*s", static_cast<int>(sizeof market->Info.shortName),
                market->Info.shortName, static_cast<int>(sizeof info->code), info->code);
  return text;
}

HRESULT DragInstrument(const STKPTR& stk) {
  const std::string text = InstrumentDragText(stk);
  if (!ReportViewDropSource || text.empty()) return E_FAIL;
  auto* data = new CDragDropStringObject(text.c_str());
  DWORD effect = DROPEFFECT_NONE;
  const HRESULT hr = DoDragDrop(data, ReportViewDropSource, DROPEFFECT_COPY, &effect);
  data->Release();
  return hr;
}

namespace {

IDropTarget* Register(HWND window, IDropTarget* target) {
  if (RegisterDragDrop(window, target) == S_OK) return target;
  target->Release();
  return nullptr;
}

}  // namespace

IDropTarget* RegisterBoardDropTarget(HWND grid, HWND boardForm) {
  return Register(grid, new CReportViewDropTarget(boardForm));
}

IDropTarget* RegisterChartDropTarget(HWND chartForm) {
  return Register(chartForm, new CDrawViewDropTarget(chartForm));
}

void RevokeDropTarget(HWND window, IDropTarget*& target) {
  if (!target) return;
  RevokeDragDrop(window);
  target->Release();
  target = nullptr;
}

std::string DroppedInstrumentFolder() {
  std::string folder = kwin::PrivateTempFolder();
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

std::string DroppedInstrumentPath(uint32_t number) {
  const std::string folder = DroppedInstrumentFolder();
  return folder.empty() ? std::string() : folder + "\\" + std::to_string(number) + ".txt";
}

bool ReadDroppedInstrument(WPARAM number, STKPTR* stk) {
  const std::string path = DroppedInstrumentPath(static_cast<uint32_t>(number));
  if (path.empty()) return false;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char bytes[261] = {};
  DWORD read = 0;
  ReadFile(file, bytes, 260, &read, nullptr);
  CloseHandle(file);
  DeleteFileA(path.c_str());
  const char* name = bytes;
  const size_t nameLength = strnlen(name, read);
  const char* code = nameLength < read ? bytes + nameLength + 1 : "";
  TMarketData* market = name[0] ? FindMarketByName(name) : nullptr;
  const STKINFO* record = market && code[0] ? FindStkByCode(code, market) : nullptr;
  if (!record) return false;
  if (stk) *stk = STKPTR(record->market, 0, record->codeIndex);
  return true;
}
