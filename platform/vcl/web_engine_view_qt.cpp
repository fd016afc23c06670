// The engine module: page views of Qt WebEngine for the web browser control.
#include "platform/vcl/web_engine_view.h"

#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// The engine's renderer refuses to start as root with its sandbox on; the sandbox needs setuid
// helpers a plain installation does not have anyway.
// The pages are documents (news, notices, statements): the page's process draws them in
// software and the view shows them as pictures, so the terminal's process takes in no graphics
// driver (its threads and some 90 MB) for them, nor starts the engine's graphics process.
void PrepareEngine() {
  static bool done = false;
  if (done) return;
  done = true;
  if (geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX"))
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  std::string flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") ? std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") : "";
  if (flags.find("--disable-gpu") == std::string::npos)
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags.empty() ? "" : flags + " ").append("--disable-gpu").c_str(), 1);
}

class EngineView : public WebEngineView {
 public:
  explicit EngineView(const WebEngineViewEvents& events) : events_(events) {
    PrepareEngine();
    widget_ = new QWebEngineView();
    widget_->setPage(new Page(this, widget_));
    widget_->page()->setUrlRequestInterceptor(new LocalFileGuard(this, widget_->page()));
    QObject::connect(widget_, &QWebEngineView::loadFinished, widget_, [this](bool) {
      if (events_.loaded) events_.loaded(widget_->url());
    });
  }
  ~EngineView() override { delete widget_.data(); }

  void Load(const QUrl& url) override {
    if (widget_) widget_->load(url);
  }
  void Post(const QUrl& url, const QByteArray& body, const QByteArray& contentType) override {
    if (!widget_) return;
    QWebEngineHttpRequest request(url, QWebEngineHttpRequest::Post);
    request.setPostData(body);
    request.setHeader(QByteArrayLiteral("Content-Type"), contentType);
    widget_->load(request);
  }
  QWidget* Widget() const override { return widget_.data(); }

 private:
  // Takes the first real address of a page the engine opens for a new window, then goes away:
  // that address is all the control needs of the new window.
  class NewWindowCatcher : public QWebEnginePage {
   public:
    NewWindowCatcher(EngineView* view, QObject* parent) : QWebEnginePage(parent), view_(view) {}

   protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
      if (taken_ || url.isEmpty() || url.toString() == QLatin1String("about:blank")) return !taken_;
      taken_ = true;
      if (view_->events_.newWindow) view_->events_.newWindow(url);
      deleteLater();
      return false;
    }

   private:
    EngineView* view_;
    bool taken_ = false;
  };

  // What a page fetches besides its frames (pictures, scripts, reads by script): a local file
  // only where a frame may go too, so a local page, which a server may have written, reads no
  // other file of the machine.
  class LocalFileGuard : public QWebEngineUrlRequestInterceptor {
   public:
    LocalFileGuard(EngineView* view, QObject* parent) : QWebEngineUrlRequestInterceptor(parent), view_(view) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
      const QUrl url = info.requestUrl();
      if (url.isLocalFile() && view_->events_.mayNavigate && !view_->events_.mayNavigate(url)) info.block(true);
    }

   private:
    EngineView* view_;
  };

  class Page : public QWebEnginePage {
   public:
    Page(EngineView* view, QObject* parent) : QWebEnginePage(parent), view_(view) {}

   protected:
    QWebEnginePage* createWindow(WebWindowType) override {
      return new NewWindowCatcher(view_, this);
    }
    // Every frame's navigation, the page's own and its sub-frames', goes through the rule.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
      return !view_->events_.mayNavigate || view_->events_.mayNavigate(url);
    }

   private:
    EngineView* view_;
  };

  WebEngineViewEvents events_;
  // The window's widget deletes its children with it; the control takes the view out first.
  QPointer<QWebEngineView> widget_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) WebEngineView* KorlanMakeWebEngineView(
    const WebEngineViewEvents* events) {
  return new EngineView(*events);
}
