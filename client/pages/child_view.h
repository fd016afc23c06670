// TChildView: the base of every content view (boards, charts, news, text): a pane that holds a
// view. It keeps the process-wide view fonts that all views draw with, and the factory that
// makes a view from its type code. GUI thread only.
#pragma once

#include <cstdint>

#include "client/pages/multi_view_child.h"
#include "platform/win32/gdi.h"

// The shared view fonts, made from FONT03 to FONT05 and replaced together; views select the
// current handles each time they draw.
extern HFONT ViewFont1;
extern HFONT ViewFont2;
extern HFONT ViewFont3;
// The third font enlarged for the zoomed display, or ViewFont3 itself when [UI] BSZoom1 is
// below 1.
extern HFONT ViewFontZoomed;

class TChildView : public TMultiViewChild {
 public:
  // A pane of the container that makes the view fonts again. The attributes are left to the
  // derived view.
  TChildView(TMultiViewMain* container, PaneNode* node, ViewHistory* history, MVCDATA_16* paneData,
             const VIEW_ATTR_15* attr);

  int OnNotify(int code, STKPTR stk, int param, intptr_t extra) override { return 0; }
  void UpdateHotkeyText() override { TMultiViewChild::UpdateHotkeyText(); }

  // Deletes the four fonts (the zoomed one only when it is a font of its own) and makes them
  // again from the current font table and [UI] BSZoom1 of defui.ini.
  static void CreateViewFonts();

  int32_t contentView = 1;
};

// The stand-in of a view type whose view is not built yet: an empty content view that says what
// it stands for and keeps the attributes it was given. It takes the keys while its pane is the
// active one, and Esc (also the tool bar's "后退") steps back through the pane's history.
class TUnbuiltView : public TChildView {
 public:
  TUnbuiltView(TMultiViewMain* container, PaneNode* node, ViewHistory* history,
               MVCDATA_16* paneData, const VIEW_ATTR_15* attr, uint16_t viewType);
  const char* TypeName() const;
  // The view's name as the pane menu calls it ("K线图", "分时图", "闪电图"...).
  const char* Caption() const;
  // The view's picture: the background COLOR01 with the caption centred in its inverse.
  void Paint(HDC dc, const RECT& client) const;
  void OnActivate() override;
  void WndProc(TMessage& Message) override;
};

// The class name of a view type ("TReport" for the quote board...), null for an unknown code.
const char* ViewTypeName(uint16_t viewType);

// Makes the view of a type; newsMode only for the news view. Null for an unknown code.
using ViewFactory = TChildView* (*)(TMultiViewMain* container, const VIEW_ATTR_15* attr,
                                    MVCDATA_16* paneData, ViewHistory* history, PaneNode* node,
                                    int newsMode);
// Installs the factory of a known type (null: back to the stand-in); returns the one before.
ViewFactory RegisterViewFactory(uint16_t viewType, ViewFactory factory);
// The view of the attributes' type through its factory, the stand-in while none is installed,
// null for a code outside the view types.
TChildView* CreateViewByType(uint16_t viewType, TMultiViewMain* container, const VIEW_ATTR_15* attr,
                             MVCDATA_16* paneData, ViewHistory* history, PaneNode* node,
                             int newsMode);
