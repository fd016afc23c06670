// Dragging an instrument out of a quote board onto a board or a chart. The dragged data is the
// plain text "<market short name>,<code>"; a drop target writes it to a numbered file in the
// user's private temporary folder and posts UM_DROP_INSTRUMENTS (wParam the number, lParam the
// screen point, x low and y high 16 bits) to its view, which reads the instrument back with
// ReadDroppedInstrument. All failures are silent. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/foundation/system_messages.h"
#include "client/market/market_types.h"
#include "platform/win32/ole.h"

// The one drop source, created by the main routine after OleInitialize.
class CReportViewDropSource : public IDropSource {
 public:
  CReportViewDropSource() = default;
  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // Escape cancels; the left button still down goes on; otherwise drop.
  HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
  HRESULT GiveFeedback(DWORD effect) override;

 private:
  int refs_ = 1;
};

// The dragged text, at most 63 bytes and a terminator, served as CF_TEXT in global memory.
class CDragDropStringObject : public IDataObject {
 public:
  explicit CDragDropStringObject(const char* text);
  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT QueryGetData(FORMATETC* format) override;
  HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
  HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
  HRESULT DUnadvise(DWORD connection) override;
  HRESULT EnumDAdvise(IEnumSTATDATA** out) override;

  static constexpr int kTextSize = 64;

 private:
  int refs_ = 1;
  char text_[kTextSize] = {};
};

// A drop target that turns a dropped "<market>,<code>" text into a dropped-instrument file for
// its window; texts longer than textLimit - 1 bytes, or without a comma, are ignored.
class CInstrumentDropTarget : public IDropTarget {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

 protected:
  CInstrumentDropTarget(HWND notify, int textLimit) : notify_(notify), textLimit_(textLimit) {}

 private:
  HWND notify_;
  int refs_ = 1;
  int textLimit_;
};

// On a board's grid, notifying the board form: texts of at most 63 bytes.
class CReportViewDropTarget : public CInstrumentDropTarget {
 public:
  explicit CReportViewDropTarget(HWND notify) : CInstrumentDropTarget(notify, 64) {}
};
// On a chart form, notifying it: texts of at most 83 bytes.
class CDrawViewDropTarget : public CInstrumentDropTarget {
 public:
  explicit CDrawViewDropTarget(HWND notify) : CInstrumentDropTarget(notify, 84) {}
};

extern CReportViewDropSource* ReportViewDropSource;
void CreateReportViewDropSource();
void ReleaseReportViewDropSource();

// "%s,%s" of the market's short name and the instrument's code; "" for an unknown instrument.
std::string InstrumentDragText(const STKPTR& stk);
// The board's drag: the instrument's text through the drag loop with the one drop source,
// copy only. E_FAIL without a source or for an unknown instrument, else the loop's result.
HRESULT DragInstrument(const STKPTR& stk);

// A view's target from its first show: registered on window (a board's grid or a chart form),
// notifying notify; null when registration failed (the view then takes no drops).
IDropTarget* RegisterBoardDropTarget(HWND grid, HWND boardForm);
IDropTarget* RegisterChartDropTarget(HWND chartForm);
// At the view's close: revokes and releases; target becomes null.
void RevokeDropTarget(HWND window, IDropTarget*& target);

// The folder of the dropped-instrument files ("" when the private folder cannot be had) and the
// path of file n in it.
std::string DroppedInstrumentFolder();
std::string DroppedInstrumentPath(uint32_t number);

// The reader of UM_DROP_INSTRUMENTS: reads file wParam, looks up its market short name and code
// (both ignoring case) and deletes the file, found or not. True with *stk when found.
bool ReadDroppedInstrument(WPARAM number, STKPTR* stk);
