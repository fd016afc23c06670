#include "platform/win32/messagebox.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/testing/gbk_print.h"
#include "platform/win32/log.h"

namespace {

using kwin::testing::Gbk;
using kwin::testing::MessageBoxRecorder;

TEST(MessageBox, DefaultAnswersOfBoxesNobodySees) {
  struct Case {
    UINT type;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_ICONERROR | MB_TOPMOST, IDOK},
      {MB_ICONWARNING | MB_TOPMOST | MB_SYSTEMMODAL, IDOK},
      {MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION | MB_TOPMOST, IDNO},
      {MB_YESNO | MB_DEFBUTTON1, IDNO},  // the default button does not make it Yes
      {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_TASKMODAL, IDNO},
      {MB_RETRYCANCEL | MB_ICONEXCLAMATION, IDCANCEL},
      {MB_CANCELTRYCONTINUE, IDCANCEL},
      {MB_ABORTRETRYIGNORE, IDABORT},
  };
  auto previous = kwin::SetMessageBoxHandler({});  // no recorder: the headless path itself
  kwin::testing::LogCapture log;
  for (const Case& c : cases) {
    EXPECT_EQ(kwin::DefaultMessageBoxAnswer(c.type), c.answer) << std::hex << c.type;
    EXPECT_EQ(MessageBoxA(nullptr, "内存不足", "错误", c.type), c.answer) << std::hex << c.type;
  }
  kwin::SetMessageBoxHandler(std::move(previous));
  EXPECT_TRUE(log.Contains("内存不足")) << "a headless box is logged";
}

TEST(MessageBox, RecorderAnswersFromItsQueueThenByDefault) {
  MessageBoxRecorder recorder;
  recorder.QueueAnswer(IDYES);
  recorder.QueueAnswer(IDRETRY);
  EXPECT_EQ(MessageBoxA(nullptr, "是否校准时钟？", "提示", MB_YESNO | MB_TOPMOST), IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "网络错误", "错误", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(MessageBoxA(nullptr, "再问一次", "提示", MB_YESNO), IDNO);
  int fromThread = 0;
  std::thread([&] { fromThread = MessageBoxA(nullptr, nullptr, nullptr, MB_OK); }).join();
  EXPECT_EQ(fromThread, IDOK);

  auto boxes = recorder.Boxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(Gbk(boxes[0].caption), Gbk("提示"));
  EXPECT_EQ(Gbk(boxes[0].text), Gbk("是否校准时钟？"));
  EXPECT_EQ(boxes[0].type, MB_YESNO | MB_TOPMOST);
  EXPECT_EQ(Gbk(boxes[1].caption), Gbk("错误"));
  EXPECT_EQ(boxes[3].caption, "Error");
  EXPECT_EQ(boxes[3].text, "");
  recorder.Clear();
  EXPECT_TRUE(recorder.Boxes().empty());
}

TEST(MessageBox, NestedRecorderGivesTheBoxesBackToTheOuterOne) {
  MessageBoxRecorder outer;
  {
    MessageBoxRecorder inner;
    inner.QueueAnswer(IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "inner", "t", MB_OKCANCEL), IDOK);
    EXPECT_EQ(inner.Boxes().size(), 1u);
  }
  EXPECT_EQ(MessageBoxA(nullptr, "outer", "t", MB_OKCANCEL), IDCANCEL);
  ASSERT_EQ(outer.Boxes().size(), 1u);
  EXPECT_EQ(outer.Boxes()[0].text, "outer");
}

TEST(MessageBox, HandlerSeamReceivesTheCallsArguments) {
  HWND seenOwner = nullptr;
  std::string seen;
  auto previous = kwin::SetMessageBoxHandler(
      [&](HWND owner, const char* text, const char* caption, UINT type) {
        seenOwner = owner;
        seen = std::string(caption) + "|" + text;
        return IDRETRY;
      });
  HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
  EXPECT_EQ(MessageBoxA(owner, "text", "caption", MB_RETRYCANCEL), IDRETRY);
  kwin::SetMessageBoxHandler(std::move(previous));
  EXPECT_EQ(seenOwner, owner);
  EXPECT_EQ(seen, "caption|text");
}

}  // namespace
