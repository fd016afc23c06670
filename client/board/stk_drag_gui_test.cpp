// Instrument drag and drop between two windows of the process: the drag loop fed with queued
// mouse and key events, the drop targets' file and message, and the reader.
#include "client/board/stk_drag.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/board/quote_fields_fixture.h"
#include "client/foundation/ewnd.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/path.h"
#include "platform/win32/window_internal_qt.h"

namespace {

using namespace board_testing;

struct Dropped {
  WPARAM number;
  LPARAM point;
};

class Recorder : public EWnd {
 public:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == UM_DROP_INSTRUMENTS) drops.push_back({wParam, lParam});
    return EWnd::WindowProc(msg, wParam, lParam);
  }
  std::vector<Dropped> drops;
};

// Text of any length in global memory, its address known before the drop asks for it.
class TextObject : public IDataObject {
 public:
  explicit TextObject(const std::string& text, bool asText = true) : asText_(asText) {
    memory_ = GlobalAlloc(GHND, text.size() + 1);
    char* p = static_cast<char*>(GlobalLock(memory_));
    std::memcpy(p, text.c_str(), text.size() + 1);
    address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    GlobalUnlock(memory_);
  }
  ~TextObject() override {
    if (memory_) GlobalFree(memory_);
  }
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (QueryGetData(f) != S_OK || !memory_) return DV_E_FORMATETC;
    *m = STGMEDIUM{TYMED_HGLOBAL, memory_, nullptr};
    memory_ = nullptr;  // the receiver frees it
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* f) override {
    return asText_ && f->cfFormat == CF_TEXT ? S_OK : DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

  uint32_t address = 0;

 private:
  bool asText_;
  HGLOBAL memory_ = nullptr;
};

std::string FileOf(WPARAM number) {
  std::string posix;
  if (!kwin::MapPath(DroppedInstrumentPath(static_cast<uint32_t>(number)).c_str(), posix)) return "<none>";
  FILE* f = std::fopen(posix.c_str(), "rb");
  if (!f) return "<none>";
  std::string bytes(512, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  return bytes;
}

void CreateDropFile(uint32_t number) {
  HANDLE h = CreateFileA(DroppedInstrumentPath(number).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  CloseHandle(h);
}

class StkDragTest : public QuoteFieldsTest {
 protected:
  StkDragTest() {
    EXPECT_TRUE(source.Create(0, WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr));
    EXPECT_TRUE(board.Create(0, WS_POPUP | WS_VISIBLE, 300, 0, 200, 100, nullptr));
    EXPECT_TRUE(chart.Create(0, WS_POPUP | WS_VISIBLE, 0, 200, 200, 100, nullptr));
    for (HWND w : {source.hwnd, board.hwnd, chart.hwnd}) ShowWindow(w, SW_SHOW);
    boardTarget = RegisterBoardDropTarget(board.hwnd, board.hwnd);
    chartTarget = RegisterChartDropTarget(chart.hwnd);
    CreateReportViewDropSource();
    QApplication::processEvents();
  }
  ~StkDragTest() override {
    RevokeDropTarget(board.hwnd, boardTarget);
    RevokeDropTarget(chart.hwnd, chartTarget);
    ReleaseReportViewDropSource();
  }

  // Queues a mouse event at a client point of the window, the left button held or let go. Each
  // event is made when its turn comes: Qt's mouse events share their point with the device, so
  // events made ahead of time would all carry the last one's.
  void QueueMouse(EWnd& w, QEvent::Type type, int x, int y, bool held) {
    const HWND hwnd = w.hwnd;
    QTimer::singleShot(++queued_, qApp, [hwnd, type, x, y, held] {
      QWidget* widget = kwin::WindowWidget(hwnd);
      const QPointF local(x, y);
      const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
      QMouseEvent e(type, local, QPointF(widget->mapToGlobal(local.toPoint())), button,
                    held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(widget, &e);
    });
  }
  void QueueEscape(EWnd& w) {
    const HWND hwnd = w.hwnd;
    QTimer::singleShot(++queued_, qApp, [hwnd] {
      QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::sendEvent(kwin::WindowWidget(hwnd), &e);
    });
  }
  void Serve() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  Recorder source, board, chart;
  IDropTarget* boardTarget = nullptr;
  IDropTarget* chartTarget = nullptr;
  int queued_ = 0;  // milliseconds: the queued events keep their order
};

TEST_F(StkDragTest, RowDraggedOntoAnotherBoard) {
  ASSERT_NE(nullptr, boardTarget);
  EXPECT_EQ("SH,600000", InstrumentDragText(Stk(kSH, kStockRow)));
  QueueMouse(source, QEvent::MouseMove, 20, 20, true);
  QueueMouse(board, QEvent::MouseMove, 40, 30, true);
  QueueMouse(board, QEvent::MouseMove, 50, 30, true);
  QueueMouse(board, QEvent::MouseButtonRelease, 50, 30, false);
  EXPECT_EQ(DRAGDROP_S_DROP, DragInstrument(Stk(kSH, kStockRow)));
  Serve();
  ASSERT_EQ(1u, board.drops.size());
  EXPECT_TRUE(source.drops.empty());
  const WPARAM n = board.drops[0].number;
  POINT release{50, 30};
  ClientToScreen(board.hwnd, &release);
  EXPECT_EQ(release.x, static_cast<int16_t>(LOWORD(board.drops[0].point)));
  EXPECT_EQ(release.y, static_cast<int16_t>(HIWORD(board.drops[0].point)));
  EXPECT_EQ(std::string("SH\0" "600000\0", 10), FileOf(n));

  // The board reads it back and deletes the file; a second read finds nothing.
  STKPTR got;
  ASSERT_TRUE(ReadDroppedInstrument(n, &got));
  EXPECT_EQ(Stk(kSH, kStockRow).AsInt(), got.AsInt());
  EXPECT_EQ("<none>", FileOf(n));
  EXPECT_FALSE(ReadDroppedInstrument(n, &got));
}

TEST_F(StkDragTest, DragsThatDropNothing) {
  struct Case {
    const char* what;
    std::vector<std::function<void()>> events;
    HRESULT result;
  } cases[] = {
      {"escape over the board",
       {[&] { QueueMouse(board, QEvent::MouseMove, 40, 30, true); }, [&] { QueueEscape(board); }},
       DRAGDROP_S_CANCEL},
      {"released outside any target",
       {[&] { QueueMouse(source, QEvent::MouseMove, 40, 30, true); },
        [&] { QueueMouse(source, QEvent::MouseButtonRelease, 40, 30, false); }},
       DRAGDROP_S_DROP},
      {"left the board before the release",
       {[&] { QueueMouse(board, QEvent::MouseMove, 40, 30, true); },
        [&] { QueueMouse(source, QEvent::MouseMove, 40, 30, true); },
        [&] { QueueMouse(source, QEvent::MouseButtonRelease, 40, 30, false); }},
       DRAGDROP_S_DROP},
  };
  for (const Case& c : cases) {
    for (const auto& queue : c.events) queue();
    EXPECT_EQ(c.result, DragInstrument(Stk(kSH, kStockRow))) << c.what;
    Serve();
    EXPECT_TRUE(board.drops.empty()) << c.what;
  }
  // Without the program's drop source nothing starts.
  ReleaseReportViewDropSource();
  EXPECT_EQ(E_FAIL, DragInstrument(Stk(kSH, kStockRow)));
}

TEST_F(StkDragTest, DroppedTextRules) {
  const std::string c62(62, 'c'), c82(82, 'c');
  struct Case {
    const char* what;
    bool chart;
    std::string text;
    std::string file;  // empty: no file, no message
  } cases[] = {
      {"plain", false, "SH,600000", std::string("SH\0" "600000\0", 10)},
      {"no comma", false, "SH600000", ""},
      {"63 on a board", false, "S," + std::string(61, 'c'), "S" + std::string(1, '\0') + std::string(61, 'c') + '\0'},
      {"64 on a board", false, "S," + c62, ""},
      {"83 on a chart", true, "S," + std::string(81, 'c'), "S" + std::string(1, '\0') + std::string(81, 'c') + '\0'},
      {"84 on a chart", true, "S," + c82, ""},
      {"two commas", false, "QH,cu,1509", std::string("QH\0cu,1509\0", 11)},
  };
  for (const Case& c : cases) {
    Recorder& view = c.chart ? chart : board;
    IDropTarget* target = c.chart ? chartTarget : boardTarget;
    view.drops.clear();
    TextObject data(c.text);
    DWORD effect = DROPEFFECT_COPY;
    ASSERT_EQ(S_OK, target->DragEnter(&data, MK_LBUTTON, POINTL{1, 2}, &effect)) << c.what;
    EXPECT_EQ(DROPEFFECT_COPY, effect);
    target->Drop(&data, 0, POINTL{1, 2}, &effect);
    EXPECT_EQ(DROPEFFECT_NONE, effect);
    Serve();
    if (c.file.empty()) {
      EXPECT_TRUE(view.drops.empty()) << c.what;
      EXPECT_EQ("<none>", FileOf(data.address)) << c.what;
      continue;
    }
    ASSERT_EQ(1u, view.drops.size()) << c.what;
    EXPECT_EQ(data.address, view.drops[0].number) << c.what;
    EXPECT_EQ(c.file, FileOf(view.drops[0].number)) << c.what;
    ReadDroppedInstrument(view.drops[0].number, nullptr);
  }

  // Data without plain text is refused on entering and drops nothing.
  TextObject picture("SH,600000", false);
  DWORD effect = DROPEFFECT_COPY;
  EXPECT_EQ(E_INVALIDARG, boardTarget->DragEnter(&picture, MK_LBUTTON, POINTL{0, 0}, &effect));
  EXPECT_EQ(DROPEFFECT_NONE, effect);
  EXPECT_EQ(E_INVALIDARG, boardTarget->DragOver(MK_LBUTTON, POINTL{0, 0}, &effect));
}

TEST_F(StkDragTest, TakenNumbersAreSkipped) {
  TextObject data("SH,600000");
  CreateDropFile(data.address);
  CreateDropFile(data.address + 1);
  DWORD effect = 0;
  boardTarget->Drop(&data, 0, POINTL{0, 0}, &effect);
  Serve();
  ASSERT_EQ(1u, board.drops.size());
  EXPECT_EQ(data.address + 2, board.drops[0].number);
  EXPECT_EQ("", FileOf(data.address));  // the files already there are left alone
  ReadDroppedInstrument(data.address, nullptr);
  ReadDroppedInstrument(data.address + 1, nullptr);
  ReadDroppedInstrument(data.address + 2, nullptr);
}

TEST_F(StkDragTest, ReaderLooksUpIgnoringCaseAndAlwaysDeletes) {
  struct Case {
    std::string file;
    bool found;
    STKPTR stk;
  } cases[] = {
      {std::string("sh\0" "600000\0", 10), true, Stk(kSH, kStockRow)},
      {std::string("QH\0CU1509\0", 10), true, Stk(kQH, 0)},
      {std::string("XX\0" "600000\0", 10), false, {}},
      {std::string("SH\0NOSUCH\0", 10), false, {}},
      {std::string("\0" "600000\0", 8), false, {}},
      {std::string("SH\0", 3), false, {}},
      {std::string("SH", 2), false, {}},
  };
  uint32_t n = 77;
  for (const Case& c : cases) {
    std::string posix;
    ASSERT_TRUE(kwin::MapPath(DroppedInstrumentPath(n).c_str(), posix, true));
    FILE* f = std::fopen(posix.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(c.file.data(), 1, c.file.size(), f);
    std::fclose(f);
    STKPTR got;
    EXPECT_EQ(c.found, ReadDroppedInstrument(n, &got)) << c.file;
    if (c.found) {
      EXPECT_EQ(c.stk.AsInt(), got.AsInt());
    }
    EXPECT_EQ("<none>", FileOf(n));
    ++n;
  }
}

TEST_F(StkDragTest, SourceAndDataObjectAnswers) {
  CReportViewDropSource* src = ReportViewDropSource;
  EXPECT_EQ(DRAGDROP_S_CANCEL, src->QueryContinueDrag(TRUE, MK_LBUTTON));
  EXPECT_EQ(S_OK, src->QueryContinueDrag(FALSE, MK_LBUTTON | MK_SHIFT));
  EXPECT_EQ(DRAGDROP_S_DROP, src->QueryContinueDrag(FALSE, MK_RBUTTON));
  EXPECT_EQ(DRAGDROP_S_USEDEFAULTCURSORS, src->GiveFeedback(DROPEFFECT_COPY));
  void* object = nullptr;
  EXPECT_EQ(E_NOINTERFACE, src->QueryInterface(IID_IDataObject, &object));
  EXPECT_EQ(nullptr, object);

  auto* data = new CDragDropStringObject(std::string(70, 'x').c_str());
  FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  FORMATETC other{CF_TEXT + 12, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  EXPECT_EQ(E_INVALIDARG, data->GetData(nullptr, &medium));
  EXPECT_EQ(DV_E_FORMATETC, data->GetData(&other, &medium));
  EXPECT_EQ(DV_E_FORMATETC, data->QueryGetData(&other));
  ASSERT_EQ(S_OK, data->GetData(&text, &medium));
  ASSERT_EQ(64u, GlobalSize(medium.hGlobal));
  EXPECT_EQ(std::string(63, 'x'), static_cast<const char*>(GlobalLock(medium.hGlobal)));  // cut to 63
  GlobalUnlock(medium.hGlobal);
  ReleaseStgMedium(&medium);
  FORMATETC canonical{};
  text.ptd = &canonical;
  EXPECT_EQ(DATA_S_SAMEFORMATETC, data->GetCanonicalFormatEtc(&text, &canonical));
  EXPECT_EQ(nullptr, canonical.ptd);
  EXPECT_EQ(OLE_E_ADVISENOTSUPPORTED, data->DAdvise(&text, 0, nullptr, nullptr));
  ASSERT_EQ(S_OK, data->QueryInterface(IID_IUnknown, &object));
  EXPECT_EQ(1u, data->Release());
  EXPECT_EQ(0u, data->Release());
}

TEST_F(StkDragTest, TextFromAnotherProgram) {
  QWidget* widget = kwin::WindowWidget(board.hwnd);
  ASSERT_NE(nullptr, widget);
  QMimeData mime;
  mime.setText("SH,600000");
  // Qt delivers a drop to the widget that took the drag's entry.
  QDragEnterEvent enter(QPoint(5, 6), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 6), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &drop);
  EXPECT_TRUE(drop.isAccepted());
  Serve();
  ASSERT_EQ(1u, board.drops.size());
  STKPTR got;
  ASSERT_TRUE(ReadDroppedInstrument(board.drops[0].number, &got));
  EXPECT_EQ(Stk(kSH, kStockRow).AsInt(), got.AsInt());
}

}  // namespace
