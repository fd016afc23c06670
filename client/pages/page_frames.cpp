#include "client/pages/page_frames.h"

#include "platform/win32/profile.h"

PageFrameColors ReadPageFrameColors(const std::string& skinDir) {
  const std::string ini = skinDir + "skin.ini";
  auto colour = [&](const char* key) {
    return static_cast<COLORREF>(GetPrivateProfileIntA("Color", key, 0, ini.c_str()));
  };
  PageFrameColors c;
  c.inactive = colour("SubWndBorder");
  c.inner = colour("SubWndBorderInner");
  c.active = colour("ActiveSubWndBorder");
  return c;
}

RECT FrameRing(const PaneNode* node, int i) {
  // The frame drawing excludes right and bottom: the ring of (x, y, x + w - 1, y + h - 1).
  return RECT{node->x + i, node->y + i, node->x + node->width - 1 - i,
              node->y + node->height - 1 - i};
}

namespace {

void AddPaneRings(const PaneNode* node, const PaneTree& tree, const PageFrameColors& colours,
                  bool (*isBoard)(const TMultiViewChild*), std::vector<FrameRingPaint>* out) {
  if (!node) return;
  if (node->pane) {
    if (node->pane == tree.ActivePane()) {
      out->push_back({FrameRing(node, 0), colours.active});
      out->push_back({FrameRing(node, 1), colours.active});
    } else {
      out->push_back({FrameRing(node, 0), colours.inactive});
      if (isBoard && isBoard(node->pane)) out->push_back({FrameRing(node, 1), colours.inner});
    }
  }
  AddPaneRings(node->first, tree, colours, isBoard, out);
  AddPaneRings(node->second, tree, colours, isBoard, out);
}

}  // namespace

std::vector<FrameRingPaint> PageFrameRings(const PaneTree& tree, const PageFrameColors& colours,
                                           bool (*isBoard)(const TMultiViewChild*),
                                           const RECT& client) {
  std::vector<FrameRingPaint> out;
  if (tree.ZoomedPane()) {
    for (int i = 0; i < 2; ++i)
      out.push_back({RECT{client.left + i, client.top + i, client.right - i, client.bottom - i},
                     colours.active});
    return out;
  }
  AddPaneRings(tree.Root(), tree, colours, isBoard, &out);
  return out;
}
