// The list view ("SysListView32"), its header ("SysHeader32") and the tree view ("SysTreeView32"):
// windows drawn by the layer itself with GDI, so that a custom-drawing owner gets a DC per item and
// sub-item and the header is a window of its own whose procedure a subclass can replace.
// The list view keeps rows of a caption, sub-item texts, an image, a state and a data word;
// report style is the only view. Its columns live in the header; the header's notifications
// reach the list view, which turns them into its own for its parent. Scroll bars are drawn
// inside the client area and scroll through WM_VSCROLL/WM_HSCROLL sent to the list view itself,
// so a subclass sees them first. Notifications go to the parent as WM_NOTIFY with the control id.
// Texts are GBK. LPSTR_TEXTCALLBACKA texts are asked from the parent with LVN_GETDISPINFOA /
// TVN_GETDISPINFOA each time they are drawn; a list row whose caption is a callback asks for its
// sub-items the same way until a sub-item's text is set.
#pragma once

#include "platform/win32/window_lists.h"
#include "platform/win32/gdi.h"
#include "platform/win32/window.h"
#include "platform/win32/window_controls.h"

// Declares the part of the Windows common controls interface that these views share with their
// callers. Requests go to a view as LVM_, HDM_ and TVM_ messages, often with a structure's address
// in LPARAM. Answers to events go the other way as WM_NOTIFY, whose structures each begin with an
// NMHDR, so a receiver reads the code first and then casts to the full type. In the item
// structures, mask tells which other fields count. The inline helpers at the end wrap SendMessageA
// and pack its arguments.
#define WC_LISTVIEWA "SysListView32"
#define WC_HEADERA "SysHeader32"
#define WC_TREEVIEWA "SysTreeView32"

// An image list as the views see it: its image size and a way to draw one image.
struct KImageList {
  int width = 16, height = 16;
  // A plain function pointer holds no state of its own, so owner is there to be passed as its
  // first argument. Both start null.
  void (*draw)(void* owner, HDC dc, int index, int x, int y) = nullptr;
  void* owner = nullptr;
};
// The handle is the structure's own address, so it is good only while that structure lives.
typedef KImageList* HIMAGELIST;

// ---- Common notifications ----
typedef struct tagNMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
} NMHDR, *LPNMHDR;

// Notification codes are negative numbers held in a UINT: this one is 0xFFFFFFFE. Compare them as
// unsigned. Each family counts down from its own base: 0 here, then -100 for LVN_, -300 for HDN_
// and -400 for TVN_.
#define NM_CLICK (0u - 2u)
#define NM_DBLCLK (0u - 3u)
#define NM_RETURN (0u - 4u)
#define NM_RCLICK (0u - 5u)
#define NM_RDBLCLK (0u - 6u)
#define NM_SETFOCUS (0u - 7u)
#define NM_KILLFOCUS (0u - 8u)
#define NM_CUSTOMDRAW (0u - 12u)

// Custom draw stages and answers.
#define CDDS_PREPAINT 0x00000001u
#define CDDS_POSTPAINT 0x00000002u
#define CDDS_ITEM 0x00010000u
// A stage is compared as a whole value, not bit by bit: an item's prepaint is 0x10001, and a
// sub-item's is 0x30001 once CDDS_SUBITEM is added.
#define CDDS_ITEMPREPAINT (CDDS_ITEM | CDDS_PREPAINT)
#define CDDS_ITEMPOSTPAINT (CDDS_ITEM | CDDS_POSTPAINT)
#define CDDS_SUBITEM 0x00020000u
#define CDRF_DODEFAULT 0x00
#define CDRF_NEWFONT 0x02
#define CDRF_SKIPDEFAULT 0x04
#define CDRF_NOTIFYPOSTPAINT 0x10
#define CDRF_NOTIFYITEMDRAW 0x20
// The same value as CDRF_NOTIFYITEMDRAW; the stage being answered tells them apart. Returned for
// CDDS_PREPAINT it asks for a call per item, for CDDS_ITEMPREPAINT a call per sub-item.
#define CDRF_NOTIFYSUBITEMDRAW 0x20
#define CDIS_SELECTED 0x0001u
#define CDIS_GRAYED 0x0002u
#define CDIS_DISABLED 0x0004u
#define CDIS_CHECKED 0x0008u
#define CDIS_FOCUS 0x0010u

typedef struct tagNMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage;
  HDC hdc;
  RECT rc;
  // As in Windows, a row's index for a list view and the HTREEITEM for a tree view.
  DWORD_PTR dwItemSpec;
  UINT uItemState;
  LPARAM lItemlParam;
} NMCUSTOMDRAW, *LPNMCUSTOMDRAW;

// A marker, not an address: compare a text pointer with it before reading any characters.
#define LPSTR_TEXTCALLBACKA (reinterpret_cast<LPSTR>(static_cast<intptr_t>(-1)))
#define I_IMAGECALLBACK (-1)


// ---- List view ----
#define LVS_ICON 0x0000u
#define LVS_REPORT 0x0001u
#define LVS_SMALLICON 0x0002u
#define LVS_LIST 0x0003u
// The low two bits hold a number, not flags: LVS_LIST is 3, which contains the bits of LVS_REPORT.
// Mask the style, then test for equality.
#define LVS_TYPEMASK 0x0003u
#define LVS_SINGLESEL 0x0004u
#define LVS_SHOWSELALWAYS 0x0008u
#define LVS_EDITLABELS 0x0200u
#define LVS_NOCOLUMNHEADER 0x4000u
#define LVS_NOSORTHEADER 0x8000u

// These travel in LVM_SETEXTENDEDLISTVIEWSTYLE, not in the window's style, where the same bits
// mean other things.
#define LVS_EX_GRIDLINES 0x00000001u
#define LVS_EX_CHECKBOXES 0x00000004u
#define LVS_EX_FULLROWSELECT 0x00000020u
#define LVS_EX_FLATSB 0x00000100u

// The three views have ranges of their own, 0x1000 here, 0x1100 for the tree and 0x1200 for the
// header. The offsets are those of Windows, so the gaps between them must stay.
#define LVM_FIRST 0x1000
#define LVM_GETBKCOLOR (LVM_FIRST + 0)
#define LVM_SETBKCOLOR (LVM_FIRST + 1)
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEMA (LVM_FIRST + 5)
#define LVM_SETITEMA (LVM_FIRST + 6)
#define LVM_INSERTITEMA (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_SCROLL (LVM_FIRST + 20)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_EDITLABELA (LVM_FIRST + 23)
#define LVM_GETCOLUMNA (LVM_FIRST + 25)
#define LVM_SETCOLUMNA (LVM_FIRST + 26)
#define LVM_INSERTCOLUMNA (LVM_FIRST + 27)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETHEADER (LVM_FIRST + 31)
#define LVM_GETTEXTCOLOR (LVM_FIRST + 35)
#define LVM_SETTEXTCOLOR (LVM_FIRST + 36)
#define LVM_GETTEXTBKCOLOR (LVM_FIRST + 37)
#define LVM_SETTEXTBKCOLOR (LVM_FIRST + 38)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_GETORIGIN (LVM_FIRST + 41)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXTA (LVM_FIRST + 45)
#define LVM_SETITEMTEXTA (LVM_FIRST + 46)
// As in Windows, LPARAM is the PFNLVCOMPARE and WPARAM the value it gets as lParamSort.
#define LVM_SORTITEMS (LVM_FIRST + 48)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETSUBITEMRECT (LVM_FIRST + 56)
#define LVM_SUBITEMHITTEST (LVM_FIRST + 57)

#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2

#define LVIF_TEXT 0x0001u
#define LVIF_IMAGE 0x0002u
#define LVIF_PARAM 0x0004u
#define LVIF_STATE 0x0008u

#define LVIS_FOCUSED 0x0001u
#define LVIS_SELECTED 0x0002u
#define LVIS_STATEIMAGEMASK 0xF000u
// The state image index sits in bits 12 to 15 and counts from one, with zero for no image: index 2
// gives 0x2000. Only 0 to 15 fit under LVIS_STATEIMAGEMASK.
#define INDEXTOSTATEIMAGEMASK(i) (static_cast<UINT>(i) << 12)

#define LVNI_ALL 0x0000u
#define LVNI_FOCUSED 0x0001u
#define LVNI_SELECTED 0x0002u

#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3

#define LVHT_NOWHERE 0x0001u
#define LVHT_ONITEMICON 0x0002u
#define LVHT_ONITEMLABEL 0x0004u
#define LVHT_ONITEMSTATEICON 0x0008u
// Several bits at once, so test the flags with & and not with ==.
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)

#define LVCF_FMT 0x0001u
#define LVCF_WIDTH 0x0002u
#define LVCF_TEXT 0x0004u
#define LVCF_SUBITEM 0x0008u
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVCFMT_JUSTIFYMASK 0x0003

typedef struct tagLVITEMA {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  // Names the bits of state that count. To select a row and leave its focus alone, set both fields
  // to LVIS_SELECTED.
  UINT stateMask;
  LPSTR pszText;
  // Needed when a text is fetched, as the size of the caller's buffer at pszText; not used when
  // one is set.
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
} LVITEMA, *LPLVITEMA;

typedef struct tagLVCOLUMNA {
  UINT mask;
  int fmt;
  int cx;
  LPSTR pszText;
  int cchTextMax;
  int iSubItem;
} LVCOLUMNA, *LPLVCOLUMNA;

typedef struct tagLVHITTESTINFO {
  // The caller fills in the point, in client coordinates; the other fields are the answer.
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
} LVHITTESTINFO, *LPLVHITTESTINFO;

// Compares the data words of two rows: negative, zero or positive.
typedef int(CALLBACK* PFNLVCOMPARE)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

#define LVN_FIRST (0u - 100u)
// Sent before the change, where LVN_ITEMCHANGED comes after it; in Windows a nonzero answer
// refuses the change.
#define LVN_ITEMCHANGING (LVN_FIRST - 0u)
#define LVN_ITEMCHANGED (LVN_FIRST - 1u)
#define LVN_INSERTITEM (LVN_FIRST - 2u)
#define LVN_DELETEITEM (LVN_FIRST - 3u)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4u)
#define LVN_BEGINLABELEDITA (LVN_FIRST - 5u)
#define LVN_ENDLABELEDITA (LVN_FIRST - 6u)
#define LVN_COLUMNCLICK (LVN_FIRST - 8u)
#define LVN_GETDISPINFOA (LVN_FIRST - 50u)
#define LVN_KEYDOWN (LVN_FIRST - 55u)

typedef struct tagNMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  // Holds LVIF_ bits. A row has just been selected when LVIF_STATE is set here and LVIS_SELECTED
  // is in uNewState but not in uOldState.
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW;

typedef struct tagNMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  // The colours are in-out: the receiver overwrites them during a prepaint stage to change how the
  // item or sub-item is drawn.
  COLORREF clrText;
  COLORREF clrTextBk;
  int iSubItem;
} NMLVCUSTOMDRAW, *LPNMLVCUSTOMDRAW;

typedef struct tagLVDISPINFOA {
  NMHDR hdr;
  LVITEMA item;
} NMLVDISPINFOA;

typedef struct tagNMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
} NMITEMACTIVATE, *LPNMITEMACTIVATE;

#pragma pack(push, 1)
typedef struct tagLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
} NMLVKEYDOWN, *LPNMLVKEYDOWN;
#pragma pack(pop)

// ---- Header ----
#define HDS_BUTTONS 0x0002u

#define HDM_FIRST 0x1200
#define HDM_GETITEMCOUNT (HDM_FIRST + 0)
#define HDM_INSERTITEMA (HDM_FIRST + 1)
#define HDM_DELETEITEM (HDM_FIRST + 2)
#define HDM_GETITEMA (HDM_FIRST + 3)
#define HDM_SETITEMA (HDM_FIRST + 4)
#define HDM_HITTEST (HDM_FIRST + 6)
#define HDM_GETITEMRECT (HDM_FIRST + 7)

#define HDI_WIDTH 0x0001u
#define HDI_TEXT 0x0002u
#define HDI_FORMAT 0x0004u
#define HDI_LPARAM 0x0008u

#define HDF_LEFT 0x0000
#define HDF_RIGHT 0x0001
#define HDF_CENTER 0x0002
// Alignment is a two-bit number below the HDF_STRING flag, so mask it off before comparing: a
// centred text column has 0x4002.
#define HDF_JUSTIFYMASK 0x0003
#define HDF_STRING 0x4000

#define HHT_NOWHERE 0x0001u
#define HHT_ONHEADER 0x0002u
#define HHT_ONDIVIDER 0x0004u

typedef struct tagHDITEMA {
  UINT mask;
  int cxy;
  LPSTR pszText;
  HBITMAP hbm;
  int cchTextMax;
  int fmt;
  LPARAM lParam;
  int iImage;
  int iOrder;
} HDITEMA, *LPHDITEMA;

typedef struct tagHDHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
} HDHITTESTINFO, *LPHDHITTESTINFO;

#define HDN_FIRST (0u - 300u)
#define HDN_ITEMCHANGINGA (HDN_FIRST - 0u)
#define HDN_ITEMCHANGEDA (HDN_FIRST - 1u)
#define HDN_ITEMCLICKA (HDN_FIRST - 2u)
// A divider drag runs from this through HDN_TRACKA to HDN_ENDTRACKA, though its code is not next
// to HDN_ITEMCLICKA.
#define HDN_BEGINTRACKA (HDN_FIRST - 6u)
#define HDN_ENDTRACKA (HDN_FIRST - 7u)
#define HDN_TRACKA (HDN_FIRST - 8u)

typedef struct tagNMHEADERA {
  NMHDR hdr;
  int iItem;
  int iButton;
  // Check this item's mask before reading its fields, since only the ones it names are filled in.
  HDITEMA* pitem;
} NMHEADERA, *LPNMHEADERA;

// ---- Tree view ----
struct KTreeNode;
// KTreeNode is only declared here, so users of this header can hold and compare a handle but not
// look inside it.
typedef KTreeNode* HTREEITEM;

#define TVS_HASBUTTONS 0x0001u
#define TVS_HASLINES 0x0002u
#define TVS_LINESATROOT 0x0004u
#define TVS_DISABLEDRAGDROP 0x0010u
#define TVS_SHOWSELALWAYS 0x0020u
#define TVS_FULLROWSELECT 0x1000u

#define TV_FIRST 0x1100
#define TVM_INSERTITEMA (TV_FIRST + 0)
#define TVM_DELETEITEM (TV_FIRST + 1)
#define TVM_EXPAND (TV_FIRST + 2)
// In Windows the caller writes the item's handle into the start of the RECT before sending this,
// and the answer overwrites it.
#define TVM_GETITEMRECT (TV_FIRST + 4)
#define TVM_GETCOUNT (TV_FIRST + 5)
#define TVM_GETINDENT (TV_FIRST + 6)
#define TVM_SETINDENT (TV_FIRST + 7)
#define TVM_GETIMAGELIST (TV_FIRST + 8)
#define TVM_SETIMAGELIST (TV_FIRST + 9)
#define TVM_GETNEXTITEM (TV_FIRST + 10)
#define TVM_SELECTITEM (TV_FIRST + 11)
#define TVM_GETITEMA (TV_FIRST + 12)
#define TVM_SETITEMA (TV_FIRST + 13)
#define TVM_HITTEST (TV_FIRST + 17)
#define TVM_ENSUREVISIBLE (TV_FIRST + 20)
#define TVM_GETITEMHEIGHT (TV_FIRST + 28)

#define TVSIL_NORMAL 0

#define TVE_COLLAPSE 0x0001u
#define TVE_EXPAND 0x0002u
// Equals TVE_COLLAPSE and TVE_EXPAND together, so an action must be compared by value; testing one
// bit would also match a toggle.
#define TVE_TOGGLE 0x0003u

#define TVGN_ROOT 0x0000u
#define TVGN_NEXT 0x0001u
#define TVGN_PREVIOUS 0x0002u
#define TVGN_PARENT 0x0003u
#define TVGN_CHILD 0x0004u
#define TVGN_FIRSTVISIBLE 0x0005u
#define TVGN_NEXTVISIBLE 0x0006u
#define TVGN_PREVIOUSVISIBLE 0x0007u
#define TVGN_DROPHILITE 0x0008u
// The selected item. TVM_GETNEXTITEM reads it with this code and TVM_SELECTITEM sets it.
#define TVGN_CARET 0x0009u

#define TVIF_TEXT 0x0001u
#define TVIF_IMAGE 0x0002u
#define TVIF_PARAM 0x0004u
#define TVIF_STATE 0x0008u
#define TVIF_HANDLE 0x0010u
#define TVIF_SELECTEDIMAGE 0x0020u
#define TVIF_CHILDREN 0x0040u

#define TVIS_SELECTED 0x0002u
#define TVIS_DROPHILITED 0x0008u
#define TVIS_BOLD 0x0010u
#define TVIS_EXPANDED 0x0020u

// These four are markers with small negative values and never point to a node, so compare against
// them before following a handle. TVI_ROOT stands for a parent, the other three for a place among
// siblings in hInsertAfter.
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFD)))

#define TVHT_NOWHERE 0x0001u
#define TVHT_ONITEMICON 0x0002u
#define TVHT_ONITEMLABEL 0x0004u
#define TVHT_ONITEMINDENT 0x0008u
#define TVHT_ONITEMBUTTON 0x0010u
#define TVHT_ONITEMRIGHT 0x0020u
// Leaves out the indent, the button and the space to the right, so a click on an expand button
// does not count as one on the item.
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL)

#define TVC_UNKNOWN 0x0000u
#define TVC_BYMOUSE 0x0001u
#define TVC_BYKEYBOARD 0x0002u

typedef struct tagTVITEMA {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  // As in Windows, lets an item show as expandable before it has children, which can then be added
  // on TVN_ITEMEXPANDINGA.
  int cChildren;
  LPARAM lParam;
} TVITEMA, *LPTVITEMA;

typedef struct tagTVINSERTSTRUCTA {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEMA item;
} TVINSERTSTRUCTA, *LPTVINSERTSTRUCTA;

typedef struct tagTVHITTESTINFO {
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
} TVHITTESTINFO, *LPTVHITTESTINFO;

#define TVN_FIRST (0u - 400u)
// In Windows a nonzero answer keeps the old selection; TVN_ITEMEXPANDINGA can be refused the same
// way.
#define TVN_SELCHANGINGA (TVN_FIRST - 1u)
#define TVN_SELCHANGEDA (TVN_FIRST - 2u)
#define TVN_GETDISPINFOA (TVN_FIRST - 3u)
#define TVN_ITEMEXPANDINGA (TVN_FIRST - 5u)
#define TVN_ITEMEXPANDEDA (TVN_FIRST - 6u)
#define TVN_BEGINDRAGA (TVN_FIRST - 7u)
#define TVN_DELETEITEMA (TVN_FIRST - 9u)
#define TVN_KEYDOWN (TVN_FIRST - 12u)

typedef struct tagNMTREEVIEWA {
  NMHDR hdr;
  // Read by the notification's code: a TVC_ cause for selection changes, a TVE_ action for
  // expansion.
  UINT action;
  TVITEMA itemOld;
  TVITEMA itemNew;
  POINT ptDrag;
} NMTREEVIEWA, *LPNMTREEVIEWA;

typedef struct tagTVDISPINFOA {
  NMHDR hdr;
  TVITEMA item;
} NMTVDISPINFOA;

// ---- Message helpers ----
inline HWND ListView_GetHeader(HWND hwnd) {
  return reinterpret_cast<HWND>(SendMessageA(hwnd, LVM_GETHEADER, 0, 0));
}
inline DWORD ListView_GetExtendedListViewStyle(HWND hwnd) {
  return static_cast<DWORD>(SendMessageA(hwnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
}
// WPARAM 0 means, as in Windows, that the whole extended style is replaced. To add one flag,
// combine it with what ListView_GetExtendedListViewStyle returns.
inline DWORD ListView_SetExtendedListViewStyle(HWND hwnd, DWORD style) {
  return static_cast<DWORD>(SendMessageA(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
}
inline BOOL ListView_GetItemRect(HWND hwnd, int item, RECT* rect, int code) {
  // The rectangle carries the request in as well as the answer out: left holds the LVIR_ code
  // until the view overwrites it.
  if (rect) rect->left = code;
  return static_cast<BOOL>(SendMessageA(hwnd, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(rect)));
}
inline BOOL ListView_GetSubItemRect(HWND hwnd, int item, int subItem, int code, RECT* rect) {
  if (rect) {
    // There is no message argument left for these two, so top takes the sub-item and left the
    // LVIR_ code. Whatever the caller had in them is lost.
    rect->top = subItem;
    rect->left = code;
  }
  return static_cast<BOOL>(SendMessageA(hwnd, LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(rect)));
}
inline int ListView_GetTopIndex(HWND hwnd) { return static_cast<int>(SendMessageA(hwnd, LVM_GETTOPINDEX, 0, 0)); }
inline int ListView_GetCountPerPage(HWND hwnd) { return static_cast<int>(SendMessageA(hwnd, LVM_GETCOUNTPERPAGE, 0, 0)); }
inline BOOL ListView_EnsureVisible(HWND hwnd, int item, BOOL partialOK) {
  return static_cast<BOOL>(SendMessageA(hwnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), partialOK));
}
inline int Header_GetItemCount(HWND hwnd) { return static_cast<int>(SendMessageA(hwnd, HDM_GETITEMCOUNT, 0, 0)); }
// The caller sets the item's mask first, and for HDI_TEXT also pszText and cchTextMax, as the mask
// selects what is fetched.
inline BOOL Header_GetItem(HWND hwnd, int index, HDITEMA* item) {
  return static_cast<BOOL>(SendMessageA(hwnd, HDM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
}
inline BOOL Header_GetItemRect(HWND hwnd, int index, RECT* rect) {
  return static_cast<BOOL>(SendMessageA(hwnd, HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
}
