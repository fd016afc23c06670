// The drag loop and the drop-target registry. In-process drags run the loop below; text dragged
// in from other programs arrives through Qt's drop events on a registered window and is handed
// to the same target as CF_TEXT in GBK.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <cstring>
#include <map>
#include <string>

#include "platform/win32/ole.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"
#include "platform/win32/window_internal_qt.h"

namespace {

// The registry's entry for one window. It owns the reference that RegisterDragDrop takes on
// target. The filter is a child of the window's widget and dies with it; the QPointer then reads
// null, so RevokeDragDrop does not delete it twice.
struct Registration {
  IDropTarget* target = nullptr;
  QPointer<QObject> externalFilter;
};

std::map<HWND, Registration>& Targets() {
  static std::map<HWND, Registration> targets;
  return targets;
}

// The registered target of the widget's window or its nearest ancestor with one.
IDropTarget* TargetOfWidget(QWidget* widget) {
  // Climbs from the widget to its parents, passing over those that have no window handle. An entry
  // stays until RevokeDragDrop even when its window is gone, hence the IsWindow test.
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    const HWND hwnd = kwin::WindowFromWidget(w);
    if (!hwnd) continue;
    auto it = Targets().find(hwnd);
    if (it != Targets().end() && IsWindow(hwnd)) return it->second.target;
  }
  return nullptr;
}

DWORD KeyStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  DWORD state = 0;
  if (buttons & Qt::LeftButton) state |= MK_LBUTTON;
  if (buttons & Qt::RightButton) state |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) state |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) state |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) state |= MK_CONTROL;
  return state;
}

POINTL ToPointl(const QPoint& p) { return POINTL{p.x(), p.y()}; }

// One drag, from Run to the source's final answer. While the nested loop runs, the filter on the
// application sees events before their receivers do, updates the key state and point, and lets
// Step decide; Step leaves its outcome in result_ and effect_ for Run to return.
class DragLoop : public QObject {
 public:
  DragLoop(IDataObject* data, IDropSource* source, DWORD okEffects)
      : data_(data), source_(source), okEffects_(okEffects) {}

  HRESULT Run(DWORD* effect) {
    qApp->installEventFilter(this);
    loop_.exec(QEventLoop::AllEvents);
    qApp->removeEventFilter(this);
    // Drops the reference Track took on the last target; it is held through Drop or DragLeave in
    // Step.
    if (target_) target_->Release();
    *effect = effect_;
    return result_;
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(e);
        // On a release, buttons() no longer holds the button let go, which is how the source sees
        // that the drag should end.
        keyState_ = KeyStateOf(me->buttons(), me->modifiers());
        point_ = me->globalPosition().toPoint();
        Step(false, true);
        return true;
      }
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(e);
        // A key event carries no mouse buttons, so their bits are kept from the last mouse event
        // and only the modifiers are replaced: MK_LBUTTON | MK_SHIFT becomes MK_LBUTTON once Shift
        // is no longer reported.
        keyState_ = (keyState_ & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) | KeyStateOf({}, ke->modifiers());
        Step(e->type() == QEvent::KeyPress && ke->key() == Qt::Key_Escape, false);
        return true;
      }
      case QEvent::Wheel:
      case QEvent::ShortcutOverride:
        return true;
      // Everything else passes, so windows go on painting and timers go on firing during the drag.
      default:
        return false;
    }
  }

 private:
  void Step(BOOL escape, bool moved) {
    // quit() only asks the loop to end; events may still reach the filter before Run removes it,
    // and must not cause a second Drop or DragLeave.
    if (done_) return;
    // The source is asked first. S_OK carries on; every other code, failures included, ends the
    // drag and becomes DoDragDrop's result.
    const HRESULT hr = source_->QueryContinueDrag(escape, keyState_);
    if (hr == S_OK) {
      if (moved) Track();
      source_->GiveFeedback(effect_);
      return;
    }
    // effect_ is still the last answer to DragEnter or DragOver, so a target that refused gets
    // DragLeave here instead of Drop.
    if (hr == DRAGDROP_S_DROP && target_ && effect_ != DROPEFFECT_NONE) {
      DWORD chosen = okEffects_;
      if (FAILED(target_->Drop(data_, keyState_, ToPointl(point_), &chosen))) chosen = DROPEFFECT_NONE;
      // Only effects the caller allowed count: with copy and move allowed (3), a target answering
      // link (4) gives 3 & 4 = 0, DROPEFFECT_NONE.
      effect_ = chosen & okEffects_;
    } else {
      if (target_) target_->DragLeave();
      effect_ = DROPEFFECT_NONE;
    }
    result_ = hr;
    done_ = true;
    loop_.quit();
  }

  // Leave, enter or move over the target under the cursor. A target that refused the data on
  // entering is not asked again until the cursor comes back to it.
  void Track() {
    IDropTarget* under = TargetOfWidget(QApplication::widgetAt(point_));
    // Compares targets, not windows: moving between child windows that resolve to the same
    // ancestor's target is a DragOver, not a leave and enter.
    if (under != target_) {
      if (target_) {
        target_->DragLeave();
        target_->Release();
      }
      target_ = under;
      refused_ = false;
      effect_ = DROPEFFECT_NONE;
      if (!target_) return;
      // Keeps the target alive if RevokeDragDrop gives up the registry's reference in the middle
      // of the drag.
      target_->AddRef();
      DWORD e = okEffects_;
      refused_ = FAILED(target_->DragEnter(data_, keyState_, ToPointl(point_), &e));
      effect_ = refused_ ? DROPEFFECT_NONE : e & okEffects_;
      return;
    }
    if (!target_ || refused_) return;
    DWORD e = okEffects_;
    effect_ = FAILED(target_->DragOver(keyState_, ToPointl(point_), &e)) ? DROPEFFECT_NONE : e & okEffects_;
  }

  // Plain pointers: DoDragDrop holds a reference on both for as long as the loop lives.
  IDataObject* data_;
  IDropSource* source_;
  DWORD okEffects_;
  DWORD keyState_ = MK_LBUTTON;  // a drag starts with the left button held
  QPoint point_;
  IDropTarget* target_ = nullptr;
  bool refused_ = false;
  DWORD effect_ = DROPEFFECT_NONE;
  // Stands when the loop ends without Step, as when the application quits.
  HRESULT result_ = DRAGDROP_S_CANCEL;
  bool done_ = false;
  QEventLoop loop_;
};

// DoDragDrop runs a nested event loop, so code called from it could start another drag; this flag
// turns that one away.
bool dragRunning = false;

// Plain text of another program's drag, served once as CF_TEXT in GBK.
class MimeTextObject : public IDataObject {
 public:
  explicit MimeTextObject(const QMimeData* mime) {
    if (mime && mime->hasText()) {
      hasText_ = true;
      text_ = kwin::Utf8ToGbk(mime->text().toStdString());
    }
  }
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_INVALIDARG;
    *object = riid == IID_IUnknown || riid == IID_IDataObject ? this : nullptr;
    return *object ? S_OK : E_NOINTERFACE;
  }
  // The count is fixed, so a reference does not prolong the object's life: a target must not keep
  // the pointer after its call returns. Drop gets a new object, not the one DragEnter saw.
  ULONG AddRef() override { return 1; }  // lives on the stack of one event
  ULONG Release() override { return 1; }
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_INVALIDARG;
    // Cleared first, so a failure leaves an empty medium, and on success the null pUnkForRelease
    // makes ReleaseStgMedium free the memory, which now belongs to the receiver.
    std::memset(medium, 0, sizeof *medium);
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    // One byte more for the terminator: four bytes of GBK text take a block of five.
    HGLOBAL memory = GlobalAlloc(GHND, text_.size() + 1);
    char* bytes = memory ? static_cast<char*>(GlobalLock(memory)) : nullptr;
    if (!bytes) {
      if (memory) GlobalFree(memory);
      return E_OUTOFMEMORY;
    }
    std::memcpy(bytes, text_.c_str(), text_.size() + 1);
    GlobalUnlock(memory);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* format) override {
    if (!format) return E_INVALIDARG;
    // The format must match exactly, but aspect and medium are bit masks: a caller that takes
    // several media is served as long as TYMED_HGLOBAL is among them.
    return hasText_ && format->cfFormat == CF_TEXT && (format->dwAspect & DVASPECT_CONTENT) &&
                   (format->tymed & TYMED_HGLOBAL)
               ? S_OK
               : DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  // Kept apart from text_, so that an empty text is still offered, as a block holding only the
  // terminator.
  bool hasText_ = false;
  std::string text_;
};

// Qt's drop events of a registered window, for drags that come from outside the process.
class ExternalDropFilter : public QObject {
 public:
  ExternalDropFilter(QWidget* widget, HWND hwnd) : QObject(widget), hwnd_(hwnd) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    const QEvent::Type type = e->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave &&
        type != QEvent::Drop)
      return false;
    auto it = Targets().find(hwnd_);
    if (it == Targets().end()) return false;
    IDropTarget* target = it->second.target;
    // Handled before the cast below, because Qt's leave event is not a QDropEvent while the enter
    // and move events are.
    if (type == QEvent::DragLeave) {
      target->DragLeave();
      return true;
    }
    auto* de = static_cast<QDropEvent*>(e);
    const QWidget* widget = static_cast<QWidget*>(parent());
    // Qt gives the position relative to the widget; targets expect screen coordinates, as DragLoop
    // passes them.
    const POINTL pt = ToPointl(widget->mapToGlobal(de->position().toPoint()));
    const DWORD keys = KeyStateOf(de->buttons(), de->modifiers());
    DWORD effect = DROPEFFECT_COPY;
    MimeTextObject data(de->mimeData());
    HRESULT hr = S_OK;
    if (type == QEvent::DragEnter) hr = target->DragEnter(&data, keys, pt, &effect);
    else if (type == QEvent::DragMove) hr = target->DragOver(keys, pt, &effect);
    else hr = target->Drop(&data, keys, pt, &effect);
    // While hovering, the target must leave the copy bit set to be accepted; for the drop itself a
    // success code is enough, whatever the effect.
    if (SUCCEEDED(hr) && (type == QEvent::Drop || (effect & DROPEFFECT_COPY))) {
      de->setDropAction(Qt::CopyAction);
      de->accept();
    } else {
      de->ignore();
    }
    return true;
  }

 private:
  HWND hwnd_;
};

}  // namespace

// All checks come before AddRef, so a refused call leaves the target's count as it was.
HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target) {
  if (!target) return E_INVALIDARG;
  if (!IsWindow(hwnd)) return DRAGDROP_E_INVALIDHWND;
  if (Targets().count(hwnd)) return DRAGDROP_E_ALREADYREGISTERED;
  target->AddRef();
  Registration& r = Targets()[hwnd];
  r.target = target;
  if (QWidget* widget = kwin::WindowWidget(hwnd)) {
    // Qt sends drag events only to widgets that accept drops. A window without a widget is still
    // registered, but gets no filter for outside drags.
    widget->setAcceptDrops(true);
    r.externalFilter = new ExternalDropFilter(widget, hwnd);
    widget->installEventFilter(r.externalFilter);
  }
  return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
  auto it = Targets().find(hwnd);
  if (it == Targets().end()) return DRAGDROP_E_NOTREGISTERED;
  IDropTarget* target = it->second.target;
  delete it->second.externalFilter.data();
  Targets().erase(it);
  // Released last, when the entry is gone: this may destroy the target, and nothing in the
  // registry may still point to it.
  target->Release();
  return S_OK;
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect) {
  // Refused before any reference is taken, and *effect is left untouched.
  if (!data || !source || !effect || dragRunning || !qApp) return E_INVALIDARG;
  dragRunning = true;
  data->AddRef();
  source->AddRef();
  DragLoop loop(data, source, okEffects);
  const HRESULT hr = loop.Run(effect);
  source->Release();
  data->Release();
  dragRunning = false;
  return hr;
}
