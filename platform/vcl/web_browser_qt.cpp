// The Qt side of the web browser control. The engine itself is a module of its own, loaded on
// the first page the program shows (web_engine_view.h).
#include "platform/vcl/web_browser.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/vcl/web_engine_view.h"
#include "platform/win32/log.h"
#include "platform/win32/path.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"
#include "platform/win32/window_internal_qt.h"

// Qt's own, exported by its GUI library; the application calls it itself when the shared
// contexts are asked for before it exists.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

std::atomic<kvcl::testing::BrowserRecorder*> g_recorder{nullptr};

QUrl FromGbk(const AnsiString& gbk) {
  return QUrl(QString::fromStdString(kwin::GbkToUtf8(std::string(gbk.c_str(), gbk.Length()))));
}

AnsiString ToGbk(const QUrl& url) {
  std::string gbk = kwin::Utf8ToGbk(url.toString().toStdString());
  return AnsiString(gbk.c_str(), static_cast<int>(gbk.size()));
}

// The engine wants a context of the application its own contexts share before it is loaded.
// It draws its pages in software (web_engine_view_qt.cpp) and makes no context to share it
// with, so the context is never made on the display either: that would take in the graphics
// driver, its threads and some 60 MB, for nothing.
void ShareDrawingContexts() {
  if (QOpenGLContext::globalShareContext()) return;
  qt_gl_set_global_share_context(new QOpenGLContext);  // the application's for the rest of its life
}

// The engine module's factory, loaded once from the folder of this library; null when the
// module cannot be loaded (the control then shows no page).
MakeWebEngineViewFn EngineFactory() {
  static const MakeWebEngineViewFn make = []() -> MakeWebEngineViewFn {
    ShareDrawingContexts();
    std::string path = kWebEngineModule;
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&FromGbk), &self) && self.dli_fname) {
      const std::string own = self.dli_fname;
      const size_t slash = own.rfind('/');
      if (slash != std::string::npos) path = own.substr(0, slash + 1) + kWebEngineModule;
    }
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      kwin::Log("web browser: the engine cannot be loaded: %s", dlerror());
      return nullptr;
    }
    auto entry = reinterpret_cast<MakeWebEngineViewFn>(dlsym(module, kWebEngineViewEntry));
    if (!entry) kwin::Log("web browser: %s has no %s", path.c_str(), kWebEngineViewEntry);
    return entry;
  }();
  return make;
}

// The browser's rule for an address of any frame (web_browser.h, LocalFolder).
bool MayShow(const QUrl& url, const AnsiString& localFolder) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return true;
  if (scheme == QLatin1String("about")) return url.path() == QLatin1String("blank");
  if (scheme != QLatin1String("file") || localFolder.Length() == 0 || !url.host().isEmpty()) return false;
  std::string folder;
  if (!kwin::MapPath(localFolder.c_str(), folder)) return false;
  char* realFolder = realpath(folder.c_str(), nullptr);
  char* realFile = realpath(url.toLocalFile().toStdString().c_str(), nullptr);
  std::string inside = realFolder ? realFolder : "";
  const std::string file = realFile ? realFile : "";
  std::free(realFolder);
  std::free(realFile);
  if (inside.empty() || file.empty()) return false;
  if (inside.back() != '/') inside += '/';
  return file.compare(0, inside.size(), inside) == 0;
}

}  // namespace

struct TWebBrowser::View {
  explicit View(TWebBrowser* owner) {
    WebEngineViewEvents events;
    events.loaded = [owner](const QUrl& url) {
      if (TWebDocumentCompleteEvent handler = owner->OnDocumentComplete) handler(owner, ToGbk(url));
    };
    events.newWindow = [owner](const QUrl& url) {
      AnsiString address = ToGbk(url);
      bool cancel = false;
      if (TWebNewWindowEvent handler = owner->OnNewWindow) handler(owner, address, cancel);
      if (!cancel)
        ShellExecuteA(owner->Handle(), "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    };
    events.mayNavigate = [owner](const QUrl& url) { return MayShow(url, owner->LocalFolder); };
    if (MakeWebEngineViewFn make = EngineFactory()) engine.reset(make(&events));
  }
  QWidget* Widget() const { return engine ? engine->Widget() : nullptr; }

  std::unique_ptr<WebEngineView> engine;
  bool attachPending = false;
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
  pending_ = std::make_unique<Pending>();
  pending_->url = URL;
  LoadWhenShown(false);
}

void TWebBrowser::NavigatePost(const AnsiString& URL, const std::string& Body, const std::string& ContentType) {
  location_ = URL;
  if (URL.Length() == 0) return;
  if (kvcl::testing::BrowserRecorder* recorder = g_recorder.load()) {
    recorder->RecordPost({std::string(URL.c_str(), URL.Length()), Body, ContentType});
    return;
  }
  pending_ = std::make_unique<Pending>();
  pending_->url = URL;
  pending_->post = true;
  pending_->body = Body;
  pending_->contentType = ContentType;
  LoadWhenShown(false);
}

void TWebBrowser::LoadWhenShown(bool fromMessage) {
  if (!pending_) return;
  // A control with a view has the engine running already: its pages load at once.
  if (!view_ && !Showing()) return;
  if (!fromMessage || view_) {
    LoadPending();
    return;
  }
  // Never from inside a paint, where the engine's start would run under the host's paint event.
  if (loadScheduled_ || !HandleAllocated()) return;
  QWidget* host = kwin::WindowWidget(Handle());
  if (!host) return;
  loadScheduled_ = true;
  QMetaObject::invokeMethod(
      host,
      [this] {
        loadScheduled_ = false;
        if (Showing()) LoadPending();
      },
      Qt::QueuedConnection);
}

void TWebBrowser::LoadPending() {
  if (!pending_) return;
  const std::unique_ptr<Pending> page = std::move(pending_);
  if (!view_) view_ = std::make_unique<View>(this);
  if (view_->engine) {
    if (page->post)
      view_->engine->Post(FromGbk(page->url),
                          QByteArray(page->body.data(), static_cast<int>(page->body.size())),
                          QByteArray(page->contentType.data(), static_cast<int>(page->contentType.size())));
    else
      view_->engine->Load(FromGbk(page->url));
  }
  ScheduleAttach();
}

void TWebBrowser::ScheduleAttach() {
  if (!view_ || !view_->Widget() || view_->attachPending) return;
  view_->attachPending = true;
  // Never from inside a paint: taking the view in turns the host into a native window, which
  // its paint event must not see change under it. The view is the call's context, so the call
  // goes with it when the control is deleted first.
  QMetaObject::invokeMethod(
      view_->Widget(),
      [this] {
        view_->attachPending = false;
        AttachView();
      },
      Qt::QueuedConnection);
}

void TWebBrowser::AttachView() {
  if (!view_ || !view_->Widget() || !HandleAllocated()) return;
  QWidget* host = kwin::WindowWidget(Handle());
  if (!host) return;
  // The host widget covers the window with its margin; the page covers the client area.
  RECT window{}, client{};
  ::GetWindowRect(Handle(), &window);
  ::GetClientRect(Handle(), &client);
  POINT origin{0, 0};
  ::ClientToScreen(Handle(), &origin);
  QRect area(origin.x - window.left, origin.y - window.top, client.right, client.bottom);
  QWidget* w = view_->Widget();
  if (w->parentWidget() != host) w->setParent(host);
  if (w->geometry() != area) w->setGeometry(area);
  if (!w->isVisible()) w->show();
}

void TWebBrowser::DetachView() {
  QWidget* w = view_ ? view_->Widget() : nullptr;
  if (!w || !w->parentWidget()) return;
  w->hide();
  w->setParent(nullptr);
}

void TWebBrowser::WndProc(TMessage& Message) {
  if (Message.Msg == WM_DESTROY) {
    loadScheduled_ = false;  // the call went with the window's widget
    // At the program's end the page goes with the window, while the engine still exists;
    // otherwise the view waits for a new handle.
    if (kwin::ThreadWindowsEnding()) view_.reset();
    else DetachView();
  }
  TWinControl::WndProc(Message);
  switch (Message.Msg) {
    case WM_PAINT:
    case WM_SIZE:
    case WM_SHOWWINDOW:
      LoadWhenShown(true);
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
  posted_.clear();
}

void BrowserRecorder::Record(const std::string& url) {
  std::lock_guard<std::mutex> guard(lock_);
  navigated_.push_back(url);
}

std::vector<BrowserRecorder::Post> BrowserRecorder::Posted() const {
  std::lock_guard<std::mutex> guard(lock_);
  return posted_;
}

void BrowserRecorder::RecordPost(const Post& post) {
  std::lock_guard<std::mutex> guard(lock_);
  posted_.push_back(post);
}

}  // namespace kvcl::testing
