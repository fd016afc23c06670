// The Qt side of the web browser control.
#include "platform/vcl/web_browser.h"

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "platform/win32/shell_execute.h"
#include "platform/win32/text.h"
#include "platform/win32/window_internal_qt.h"

namespace {

std::atomic<kvcl::testing::BrowserRecorder*> g_recorder{nullptr};

// The engine's renderer refuses to start as root with its sandbox on; the sandbox needs setuid
// helpers a plain installation does not have anyway.
void PrepareEngine() {
  static bool done = false;
  if (done) return;
  done = true;
  if (geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX"))
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
}

QUrl FromGbk(const AnsiString& gbk) {
  return QUrl(QString::fromStdString(kwin::GbkToUtf8(std::string(gbk.c_str(), gbk.Length()))));
}

AnsiString ToGbk(const QUrl& url) {
  std::string gbk = kwin::Utf8ToGbk(url.toString().toStdString());
  return AnsiString(gbk.c_str(), static_cast<int>(gbk.size()));
}

}  // namespace

struct TWebBrowser::View {
  // Takes the first real address of a page the engine opens for a new window, then goes away:
  // that address is all the control needs of the new window.
  class NewWindowCatcher : public QWebEnginePage {
   public:
    NewWindowCatcher(View* view, QObject* parent) : QWebEnginePage(parent), view_(view) {}

   protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
      if (taken_ || url.isEmpty() || url.toString() == QLatin1String("about:blank")) return !taken_;
      taken_ = true;
      view_->NewWindow(url);
      deleteLater();
      return false;
    }

   private:
    View* view_;
    bool taken_ = false;
  };

  class Page : public QWebEnginePage {
   public:
    Page(View* view, QObject* parent) : QWebEnginePage(parent), view_(view) {}

   protected:
    QWebEnginePage* createWindow(WebWindowType) override { return new NewWindowCatcher(view_, this); }

   private:
    View* view_;
  };

  explicit View(TWebBrowser* owner) : owner(owner) {
    PrepareEngine();
    widget = new QWebEngineView();
    widget->setPage(new Page(this, widget));
    QObject::connect(widget, &QWebEngineView::loadFinished, widget, [this](bool) {
      TWebBrowser* o = this->owner;
      if (TWebDocumentCompleteEvent handler = o->OnDocumentComplete) handler(o, ToGbk(widget->url()));
    });
  }
  ~View() { delete widget.data(); }

  void NewWindow(const QUrl& url) {
    AnsiString address = ToGbk(url);
    bool cancel = false;
    if (TWebNewWindowEvent handler = owner->OnNewWindow) handler(owner, address, cancel);
    if (!cancel) ShellExecuteA(owner->Handle(), "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }

  TWebBrowser* owner;
  bool attachPending = false;
  // The window's widget deletes its children with it; DetachView takes the view out first.
  QPointer<QWebEngineView> widget;
};

TWebBrowser::TWebBrowser(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 300, 150);
}

TWebBrowser::~TWebBrowser() {
  view_.reset();
}

void TWebBrowser::Navigate(const AnsiString& URL) {
  location_ = URL;
  if (URL.Length() == 0) return;
  if (kvcl::testing::BrowserRecorder* recorder = g_recorder.load()) {
    recorder->Record(std::string(URL.c_str(), URL.Length()));
    return;
  }
  if (!view_) view_ = std::make_unique<View>(this);
  if (view_->widget) view_->widget->load(FromGbk(URL));
  ScheduleAttach();
}

void TWebBrowser::ScheduleAttach() {
  if (!view_ || !view_->widget || view_->attachPending) return;
  view_->attachPending = true;
  // Never from inside a paint: taking the view in turns the host into a native window, which
  // its paint event must not see change under it. The view is the call's context, so the call
  // goes with it when the control is deleted first.
  QMetaObject::invokeMethod(
      view_->widget.data(),
      [this] {
        view_->attachPending = false;
        AttachView();
      },
      Qt::QueuedConnection);
}

void TWebBrowser::AttachView() {
  if (!view_ || !view_->widget || !HandleAllocated()) return;
  QWidget* host = kwin::WindowWidget(Handle());
  if (!host) return;
  // The host widget covers the window with its margin; the page covers the client area.
  RECT window{}, client{};
  ::GetWindowRect(Handle(), &window);
  ::GetClientRect(Handle(), &client);
  POINT origin{0, 0};
  ::ClientToScreen(Handle(), &origin);
  QRect area(origin.x - window.left, origin.y - window.top, client.right, client.bottom);
  QWebEngineView* w = view_->widget;
  if (w->parentWidget() != host) w->setParent(host);
  if (w->geometry() != area) w->setGeometry(area);
  if (!w->isVisible()) w->show();
}

void TWebBrowser::DetachView() {
  if (!view_ || !view_->widget || !view_->widget->parentWidget()) return;
  view_->widget->hide();
  view_->widget->setParent(nullptr);
}

void TWebBrowser::WndProc(TMessage& Message) {
  if (Message.Msg == WM_DESTROY) DetachView();
  TWinControl::WndProc(Message);
  switch (Message.Msg) {
    case WM_PAINT:
    case WM_SIZE:
    case WM_SHOWWINDOW:
      ScheduleAttach();
      break;
    default:
      break;
  }
}

namespace kvcl::testing {

BrowserRecorder::BrowserRecorder() { g_recorder.store(this); }
BrowserRecorder::~BrowserRecorder() { g_recorder.store(nullptr); }

std::vector<std::string> BrowserRecorder::Navigated() const {
  std::lock_guard<std::mutex> guard(lock_);
  return navigated_;
}

void BrowserRecorder::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  navigated_.clear();
}

void BrowserRecorder::Record(const std::string& url) {
  std::lock_guard<std::mutex> guard(lock_);
  navigated_.push_back(url);
}

}  // namespace kvcl::testing
