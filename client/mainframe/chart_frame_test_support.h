// Window tests of the charts with the main form about them.
#pragma once

#include "client/mainframe/mframe.h"
#include "platform/win32/messages.h"

namespace rend_testing {

// A main form about a fixture, for what the view posts to it; Taken counts and removes the
// posted messages of one number.
template <class Base>
class InMainForm : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    frame = new TMFrame(nullptr);
    frame->HandleNeeded();
    MFrame = frame;
  }
  void TearDown() override {
    MFrame = nullptr;
    delete frame;
    Base::TearDown();
  }
  int Taken(UINT message) {
    int n = 0;
    MSG m;
    while (PeekMessageA(&m, frame->Handle(), message, message, PM_REMOVE)) ++n;
    return n;
  }
  TMFrame* frame = nullptr;
};

}  // namespace rend_testing
