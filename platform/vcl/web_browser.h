// The embedded web browser control: a page view of Qt WebEngine inside a window of the layer.
// The view is a widget of its own over the window's client area (the engine draws it, not the
// layer), made for the first page and put into the window once the window is on screen. A page
// asked for while the control is not on screen (hidden, or its form not shown yet) is loaded
// when the control first paints; the last one asked for is the one loaded. The engine is a
// module of its own (libkvcl_webengine.so beside this library), loaded with that first page, so
// a program that never shows a page never loads it, nor starts its helper processes. GUI
// thread only.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/vcl/ansi_string.h"
#include "platform/vcl/controls.h"

// A page and its frames finished loading (also when the engine shows an error page); URL is the
// address that loaded (GBK).
using TWebDocumentCompleteEvent = std::function<void(TObject* Sender, const AnsiString& URL)>;
// The page asks for a new window (a link with a target, window.open) for URL (GBK). Unless the
// handler sets Cancel, the address goes to the desktop's browser through ShellExecuteA, which
// opens only http and https addresses: the control never makes a second window of its own.
using TWebNewWindowEvent =
    std::function<void(TObject* Sender, const AnsiString& URL, bool& Cancel)>;

class TWebBrowser : public TWinControl {
 public:
  explicit TWebBrowser(TComponent* AOwner);
  ~TWebBrowser() override;

  // Loads the address (GBK, converted for the engine); an empty address loads nothing.
  void Navigate(const AnsiString& URL);
  // Loads the address with a form body posted to it (sent as it stands: the caller encodes it)
  // and the body's content type; nothing is cached. An empty address loads nothing.
  void NavigatePost(const AnsiString& URL, const std::string& Body, const std::string& ContentType);
  // The address last given to Navigate (GBK).
  AnsiString LocationURL() const { return location_; }

  // What the page may show, in every frame, whatever loads it (Navigate, links, redirects,
  // scripts, sub-frames): http and https addresses, and the files inside LocalFolder (a path of
  // the layer's rules; empty: none), links followed. Any other address is refused; about:blank,
  // which shows nothing, stays allowed. What a page fetches besides its frames (pictures,
  // scripts, reads by script) may be a local file only inside LocalFolder too.
  AnsiString LocalFolder;

  TWebDocumentCompleteEvent OnDocumentComplete;
  TWebNewWindowEvent OnNewWindow;

  void WndProc(TMessage& Message) override;

  struct View;  // the Qt side

 private:
  // Puts the view into the window's widget once there is one and fits it to the client area.
  void AttachView();
  void ScheduleAttach();
  void DetachView();
  // Loads the page asked for, now when the control is on screen, else when it first paints
  // (fromMessage: called from the window's messages, a paint among them).
  void LoadWhenShown(bool fromMessage);
  void LoadPending();

  // A page asked for and not loaded yet.
  struct Pending {
    AnsiString url;
    bool post = false;
    std::string body, contentType;
  };

  std::unique_ptr<View> view_;
  std::unique_ptr<Pending> pending_;
  bool loadScheduled_ = false;
  AnsiString location_;
};

namespace kvcl::testing {

// While it exists, Navigate records the addresses instead of loading them, so window logic is
// tested without starting the engine. Not nested.
class BrowserRecorder {
 public:
  BrowserRecorder();
  ~BrowserRecorder();
  BrowserRecorder(const BrowserRecorder&) = delete;
  BrowserRecorder& operator=(const BrowserRecorder&) = delete;

  // The addresses given to Navigate (GBK), in order.
  std::vector<std::string> Navigated() const;
  void Clear();

  // A posted form as the control was given it.
  struct Post {
    std::string url, body, contentType;
  };
  std::vector<Post> Posted() const;

  // Called by the control.
  void Record(const std::string& url);
  void RecordPost(const Post& post);

 private:
  mutable std::mutex lock_;
  std::vector<std::string> navigated_;
  std::vector<Post> posted_;
};

}  // namespace kvcl::testing
