#include "client/foundation/ewnd.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr UINT kPing = WM_USER + 7;

// Records what reaches the object, and the size fields as they stood at each message.
class Recorder : public EWnd {
 public:
  struct Seen {
    UINT msg;
    HWND hwnd;
    int width;
    int height;
  };
  explicit Recorder(bool* destroyed = nullptr) : destroyed_(destroyed) {}
  ~Recorder() override {
    if (destroyed_) *destroyed_ = true;
  }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    seen.push_back({msg, hwnd, width, height});
    if (msg == WM_CREATE && failCreate) return -1;
    if (msg == kPing) return static_cast<LRESULT>(wParam) * 2;
    return EWnd::WindowProc(msg, wParam, lParam);
  }
  bool Saw(UINT msg) const {
    for (const Seen& s : seen) {
      if (s.msg == msg) return true;
    }
    return false;
  }

  std::vector<Seen> seen;
  bool failCreate = false;

 private:
  bool* destroyed_;
};

// Message-only windows need no display, so these run without the Qt application.
TEST(EWndMessageOnly, CreateBindsFromWmCreateUntilWmNcDestroy) {
  Recorder w;
  ASSERT_TRUE(w.Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE));
  HWND h = w.hwnd;
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(EWnd::FromHandle(h), &w);
  // Messages before WM_CREATE go to the default procedure; WM_CREATE already sees the handle.
  ASSERT_FALSE(w.seen.empty());
  EXPECT_EQ(w.seen.front().msg, static_cast<UINT>(WM_CREATE));
  EXPECT_EQ(w.seen.front().hwnd, h);
  EXPECT_FALSE(w.Saw(WM_NCCREATE));

  EXPECT_EQ(SendMessageA(h, kPing, 21, 0), 42);
  // The size is taken before the object's procedure sees the message.
  SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(1000, 20));
  EXPECT_EQ(w.seen.back().msg, static_cast<UINT>(WM_SIZE));
  EXPECT_EQ(w.seen.back().width, 1000);
  EXPECT_EQ(w.seen.back().height, 20);

  w.Destroy();
  EXPECT_TRUE(w.Saw(WM_DESTROY));
  EXPECT_EQ(w.seen.back().msg, static_cast<UINT>(WM_NCDESTROY));
  EXPECT_EQ(w.seen.back().hwnd, h);  // still bound while it handles WM_NCDESTROY
  EXPECT_EQ(w.hwnd, nullptr);
  EXPECT_EQ(EWnd::FromHandle(h), nullptr);
  EXPECT_FALSE(IsWindow(h));
  size_t count = w.seen.size();
  EXPECT_EQ(SendMessageA(h, kPing, 1, 0), 0);
  w.Destroy();  // nothing more to do
  EXPECT_EQ(w.seen.size(), count);
}

TEST(EWndMessageOnly, RefusedCreationLeavesNoWindowAndNoBinding) {
  Recorder w;
  w.failCreate = true;
  EXPECT_FALSE(w.Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE));
  EXPECT_EQ(w.hwnd, nullptr);
  ASSERT_FALSE(w.seen.empty());
  HWND h = w.seen.front().hwnd;
  EXPECT_EQ(EWnd::FromHandle(h), nullptr);
  EXPECT_FALSE(IsWindow(h));
  // The object can try again.
  w.failCreate = false;
  EXPECT_TRUE(w.Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE));
}

TEST(EWndMessageOnly, DeletionAndSelfDeletionEndTheWindowOnce) {
  struct Case {
    const char* name;
    bool autoDelete;
    bool deleteObject;  // else the window is destroyed from outside
  } cases[] = {
      {"owner deletes the object", false, true},
      {"self-deleting object, window destroyed", true, false},
      {"self-deleting object deleted by its owner", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool destroyed = false;
    auto* w = new Recorder(&destroyed);
    ASSERT_TRUE(w->Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE));
    w->autoDelete = c.autoDelete;
    HWND h = w->hwnd;
    if (c.deleteObject) {
      delete w;
    } else {
      DestroyWindow(h);
    }
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(EWnd::FromHandle(h), nullptr);
  }
}

TEST(EWndMessageOnly, WindowsAreBoundEachToItsOwnObject) {
  std::vector<Recorder> many(40);
  for (Recorder& w : many) ASSERT_TRUE(w.Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE));
  for (Recorder& w : many) EXPECT_EQ(EWnd::FromHandle(w.hwnd), &w);
  for (size_t i = 0; i < many.size(); i += 2) many[i].Destroy();
  for (size_t i = 0; i < many.size(); ++i) {
    if (i % 2 == 0) {
      EXPECT_EQ(many[i].hwnd, nullptr);
    } else {
      EXPECT_EQ(EWnd::FromHandle(many[i].hwnd), &many[i]);
    }
  }
}

}  // namespace
