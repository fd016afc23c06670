#include "platform/win32/messagebox.h"

#include <memory>

#include "platform/win32/log.h"

namespace {

struct HandlerSlot {
  std::mutex lock;
  std::shared_ptr<kwin::MessageBoxHandler> handler;
};

HandlerSlot& TheSlot() {
  static HandlerSlot* slot = new HandlerSlot;  // boxes may come from threads during exit
  return *slot;
}

void LogBox(const char* text, const char* caption, UINT type, int answer) {
  kwin::Log("message box [%s] %s (type 0x%X, answered %d)", caption, text, type, answer);
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  if (!text) text = "";
  if (!caption) caption = "Error";
  std::shared_ptr<kwin::MessageBoxHandler> handler;
  {
    HandlerSlot& s = TheSlot();
    std::lock_guard<std::mutex> guard(s.lock);
    handler = s.handler;
  }
  if (handler) return (*handler)(owner, text, caption, type);
  int answer = kwin::DefaultMessageBoxAnswer(type);
  LogBox(text, caption, type, answer);
  return answer;
}

namespace kwin {

int DefaultMessageBoxAnswer(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_RETRYCANCEL:
    case MB_CANCELTRYCONTINUE: return IDCANCEL;
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
  }
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  auto next = handler ? std::make_shared<MessageBoxHandler>(std::move(handler)) : nullptr;
  HandlerSlot& s = TheSlot();
  std::lock_guard<std::mutex> guard(s.lock);
  std::shared_ptr<MessageBoxHandler> previous = std::move(s.handler);
  s.handler = std::move(next);
  return previous ? *previous : MessageBoxHandler();
}

}  // namespace kwin

namespace kwin::testing {

MessageBoxRecorder::MessageBoxRecorder() {
  previous_ = SetMessageBoxHandler([this](HWND, const char* text, const char* caption,
                                          UINT type) { return Record(text, caption, type); });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHandler(std::move(previous_)); }

void MessageBoxRecorder::QueueAnswer(int answer) {
  std::lock_guard<std::mutex> guard(lock_);
  answers_.push_back(answer);
}

std::vector<MessageBoxRecorder::Box> MessageBoxRecorder::Boxes() const {
  std::lock_guard<std::mutex> guard(lock_);
  return boxes_;
}

void MessageBoxRecorder::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  boxes_.clear();
  answers_.clear();
}

int MessageBoxRecorder::Record(const char* text, const char* caption, UINT type) {
  int answer;
  {
    std::lock_guard<std::mutex> guard(lock_);
    boxes_.push_back(Box{caption, text, type});
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    } else {
      answer = DefaultMessageBoxAnswer(type);
    }
  }
  LogBox(text, caption, type, answer);
  return answer;
}

}  // namespace kwin::testing
