// Between the web browser control (kvcl_web) and the engine module it loads on the first page
// it shows (libkvcl_webengine.so beside it), so that only a program that shows a page ever loads
// the web engine. Internal to the layer.
#pragma once

#include <QByteArray>
#include <QUrl>
#include <QWidget>

#include <functional>

// One page view of the engine.
class WebEngineView {
 public:
  virtual ~WebEngineView() = default;
  virtual void Load(const QUrl& url) = 0;
  // Loads the address with a form posted to it: the body as it stands, with its content type.
  virtual void Post(const QUrl& url, const QByteArray& body, const QByteArray& contentType) = 0;
  // The view's widget; null once a host widget it was put into has deleted it.
  virtual QWidget* Widget() const = 0;
};

struct WebEngineViewEvents {
  std::function<void(const QUrl& url)> loaded;     // a page and its frames finished loading
  std::function<void(const QUrl& url)> newWindow;  // the page asked for a new window
  // Whether the page or one of its frames may go to the address (the first load, links,
  // redirects, scripts, sub-frames); null: every address.
  std::function<bool(const QUrl& url)> mayNavigate;
};

// The module's one entry point, named kWebEngineViewEntry.
using MakeWebEngineViewFn = WebEngineView* (*)(const WebEngineViewEvents* events);
inline constexpr char kWebEngineViewEntry[] = "KorlanMakeWebEngineView";
inline constexpr char kWebEngineModule[] = "libkvcl_webengine.so";
