// A draw grid that hands its raw mouse and key messages to the owner first: an event that
// leaves the handled flag set swallows the message, one that clears it lets the grid go on.
// It also says when the columns were resized and when a paint is done.
#pragma once

#include <functional>

#include "platform/vcl/grids.h"

using TGridMouseMsgEvent = std::function<void(TObject* Sender, int x, int y, bool* pHandled)>;
using TGridKeyMsgEvent = std::function<void(TObject* Sender, WPARAM dwKey, bool* pHandled)>;

class TMsgDrawGrid : public TDrawGrid {
 public:
  explicit TMsgDrawGrid(TComponent* AOwner) : TDrawGrid(AOwner) {}
  void WndProc(TMessage& Message) override;

  TGridMouseMsgEvent OnLButtonDown;
  TGridMouseMsgEvent OnLButtonUp;
  TGridMouseMsgEvent OnRButtonDown;
  TGridMouseMsgEvent OnRButtonUp;
  TGridKeyMsgEvent OnKeyDown2;
  TGridKeyMsgEvent OnKeyUp2;
  TNotifyEvent OnColWidthsChanged;
  TNotifyEvent OnPainted;

 protected:
  void ColWidthsChanged() override;
  void Paint() override;
};

void RegisterMsgDrawGrid();
