// Drag and drop between the process's own windows with the OLE names the system uses: the
// reference-counted source, data object and target interfaces, movable global memory for the
// data, RegisterDragDrop on a window and a DoDragDrop loop. The loop runs on Qt's mouse and key
// events inside the process (Qt's own drag hands the loop to the platform plugin, which cannot
// be driven from inside the process and does nothing on the offscreen platform). GUI thread only.
#pragma once

#include "platform/win32/messages.h"  // MK_ key-state bits
#include "platform/win32/types.h"

typedef LONG HRESULT;
typedef WORD CLIPFORMAT;
typedef void* HGLOBAL;

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define DV_E_FORMATETC ((HRESULT)0x80040064u)
#define OLE_E_ADVISENOTSUPPORTED ((HRESULT)0x80040003u)
#define DATA_S_SAMEFORMATETC ((HRESULT)0x00040130)
#define DRAGDROP_S_DROP ((HRESULT)0x00040100)
#define DRAGDROP_S_CANCEL ((HRESULT)0x00040101)
#define DRAGDROP_S_USEDEFAULTCURSORS ((HRESULT)0x00040102)
#define DRAGDROP_E_NOTREGISTERED ((HRESULT)0x80040100u)
#define DRAGDROP_E_ALREADYREGISTERED ((HRESULT)0x80040101u)
#define DRAGDROP_E_INVALIDHWND ((HRESULT)0x80040102u)

#define DROPEFFECT_NONE 0u
#define DROPEFFECT_COPY 1u
#define DROPEFFECT_MOVE 2u
#define DROPEFFECT_LINK 4u

#define CF_TEXT 1
#define DVASPECT_CONTENT 1u
#define TYMED_NULL 0u
#define TYMED_HGLOBAL 1u

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

// Interface ids: only compared inside the process.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef const IID& REFIID;
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline constexpr IID IID_IUnknown = {0x4B6F0001, 0, 0, {0x4B, 0x4F, 0x52, 0x4C, 0, 0, 0, 1}};
inline constexpr IID IID_IDropSource = {0x4B6F0002, 0, 0, {0x4B, 0x4F, 0x52, 0x4C, 0, 0, 0, 2}};
inline constexpr IID IID_IDataObject = {0x4B6F0003, 0, 0, {0x4B, 0x4F, 0x52, 0x4C, 0, 0, 0, 3}};
inline constexpr IID IID_IDropTarget = {0x4B6F0004, 0, 0, {0x4B, 0x4F, 0x52, 0x4C, 0, 0, 0, 4}};

typedef struct _POINTL {
  LONG x;
  LONG y;
} POINTL;

struct FORMATETC {
  CLIPFORMAT cfFormat;
  void* ptd;  // target device, never used
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
};

class IUnknown;
struct STGMEDIUM {
  DWORD tymed;
  HGLOBAL hGlobal;
  IUnknown* pUnkForRelease;
};

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

class IDropSource : public IUnknown {
 public:
  virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
  virtual HRESULT GiveFeedback(DWORD effect) = 0;
};

class IEnumFORMATETC;
class IAdviseSink;
class IEnumSTATDATA;

class IDataObject : public IUnknown {
 public:
  virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(FORMATETC* format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
  virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
  virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) = 0;
  virtual HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) = 0;
  virtual HRESULT DUnadvise(DWORD connection) = 0;
  virtual HRESULT EnumDAdvise(IEnumSTATDATA** out) = 0;
};

class IDropTarget : public IUnknown {
 public:
  virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
  virtual HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
};

// Movable memory: a block that stays where it is; the lock count is kept for GlobalUnlock's
// answer. Null for a zero size or when memory runs out.
KWIN_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
KWIN_API LPVOID GlobalLock(HGLOBAL memory);
// TRUE while the block is still locked.
KWIN_API BOOL GlobalUnlock(HGLOBAL memory);
KWIN_API SIZE_T GlobalSize(HGLOBAL memory);
// Null on success, the block when it is not one of GlobalAlloc's.
KWIN_API HGLOBAL GlobalFree(HGLOBAL memory);
// Frees the medium's memory, or releases its release object when it has one.
KWIN_API void ReleaseStgMedium(STGMEDIUM* medium);

KWIN_API HRESULT OleInitialize(LPVOID reserved);
KWIN_API void OleUninitialize();

// The target takes a reference while registered. A window has at most one target; drops on a
// child window without one go to the nearest ancestor with one.
KWIN_API HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target);
KWIN_API HRESULT RevokeDragDrop(HWND hwnd);

// Runs the drag until the source's QueryContinueDrag ends it: DRAGDROP_S_DROP (the target under
// the cursor got Drop when it accepted, *effect is what it chose, else DROPEFFECT_NONE) or
// DRAGDROP_S_CANCEL. The source is asked on every mouse and key event meanwhile; the events
// reach no window. E_INVALIDARG for a null argument or a drag already running.
KWIN_API HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect);
