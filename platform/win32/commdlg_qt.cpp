// The real common dialogs: with a widget application the request is shown as a QFileDialog,
// QColorDialog or QFontDialog on the GUI thread (a call from another thread waits for it there).
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QMetaObject>
#include <QStringList>
#include <QThread>

#include "platform/win32/commdlg.h"
#include "platform/win32/path.h"
#include "platform/win32/text.h"
#include "platform/win32/window_internal_qt.h"

namespace kwin {
namespace {

QString FromGbk(const std::string& s) { return QString::fromStdString(GbkToUtf8(s)); }

bool ShowColor(DialogRequest& r, QWidget* parent) {
  // COLORREF keeps red in the low byte: 0x00336699 is red 0x99, green 0x66, blue 0x33. The shifts
  // below pack the answer the same way.
  QColor initial(r.color & 0xFF, (r.color >> 8) & 0xFF, (r.color >> 16) & 0xFF);
  QColor c = QColorDialog::getColor(initial, parent, FromGbk(r.title));
  // Qt reports a cancel as an invalid colour.
  if (!c.isValid()) return false;
  r.chosenColor = static_cast<COLORREF>(c.red() | (c.green() << 8) | (c.blue() << 16));
  return true;
}

bool ShowFont(DialogRequest& r, QWidget* parent) {
  QFont initial(FromGbk(r.font.face));
  if (r.font.height > 0) initial.setPixelSize(r.font.height);
  // Weight is reduced to two steps, split at 600, and comes back as 700 or 400: a request of 500
  // returns as 400 when the user changes nothing.
  initial.setWeight(r.font.weight >= 600 ? QFont::Bold : QFont::Normal);
  initial.setItalic(r.font.italic);
  initial.setUnderline(r.font.underline);
  initial.setStrikeOut(r.font.strikeOut);
  bool ok = false;
  const QFont f = QFontDialog::getFont(&ok, initial, parent, FromGbk(r.title));
  if (!ok) return false;
  r.chosenFont.face = Utf8ToGbk(f.family().toStdString());
  // pixelSize() is -1 for a font sized in points, so QFontInfo supplies the resolved size. If that
  // is not positive either, the requested height is kept.
  const int pixels = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
  r.chosenFont.height = pixels > 0 ? pixels : r.font.height;
  r.chosenFont.weight = f.bold() ? 700 : 400;
  r.chosenFont.italic = f.italic();
  r.chosenFont.underline = f.underline();
  r.chosenFont.strikeOut = f.strikeOut();
  // Qt's dialog has no colour: the text keeps the one it had.
  r.chosenColor = r.color;
  return true;
}

bool ShowFile(DialogRequest& r, QWidget* parent) {
  QStringList filters;
  for (const auto& [description, pattern] : r.filters) {
    QString p = FromGbk(pattern);
    // Qt separates patterns with spaces, so "*.txt;*.log" becomes "*.txt *.log" inside the
    // parentheses.
    p.replace(';', ' ');
    // Qt takes the patterns from the last parentheses of each entry.
    filters << FromGbk(description) + " (" + p + ")";
  }
  QFileDialog d(parent, FromGbk(r.title), QString::fromStdString(r.initialFolder));
  if (!filters.isEmpty()) d.setNameFilters(filters);
  // filterIndex counts from 1, so 2 selects filters[1]. A value out of range leaves the dialog's
  // own selection.
  if (r.filterIndex >= 1 && r.filterIndex <= filters.size()) {
    d.selectNameFilter(filters[r.filterIndex - 1]);
  }
  bool save = r.kind == DialogKind::Save;
  d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d.setFileMode(!save && (r.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                        : QFileDialog::AnyFile);
  d.setOption(QFileDialog::DontConfirmOverwrite, !(r.flags & OFN_OVERWRITEPROMPT));
  if (!r.fileName.empty()) {
    std::string posix;
    // A name that cannot be mapped is left out and the dialog still opens.
    if (MapPath(r.fileName.c_str(), posix, true)) d.selectFile(QString::fromStdString(posix));
  }
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return false;
  r.chosenPath = d.selectedFiles().first().toStdString();
  int index = static_cast<int>(filters.indexOf(d.selectedNameFilter()));
  // indexOf gives -1 when the selected filter is not in the list, as with no filters at all; the
  // requested index is then returned.
  r.chosenFilter = index >= 0 ? index + 1 : r.filterIndex;
  return true;
}

bool Show(DialogRequest& r) {
  // The dialog is parented to the top-level window around the owner. Without a widget for the
  // owner, the parent stays null.
  QWidget* parent = WindowWidget(r.owner);
  if (parent) parent = parent->window();
  if (r.kind == DialogKind::Color) return ShowColor(r, parent);
  if (r.kind == DialogKind::Font) return ShowFont(r, parent);
  return ShowFile(r, parent);
}

bool GuiDialog(DialogRequest& r) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // Without a widget application no dialog can be built, so the caller sees a cancel.
  if (!app) return false;
  // A blocking queued call to the current thread would deadlock, so the GUI thread shows the
  // dialog directly.
  if (QThread::currentThread() == app->thread()) return Show(r);
  bool ok = false;
  // Capturing r and ok by reference works because this call blocks until the lambda has run. The
  // calling thread must not hold a lock the GUI thread needs meanwhile.
  QMetaObject::invokeMethod(app, [&] { ok = Show(r); }, Qt::BlockingQueuedConnection);
  return ok;
}

// Installed when the library loads; a test's recorder goes in front of it.
const bool g_installed = [] {
  // A recorder created later receives GuiDialog as its previous handler and puts it back when
  // destroyed.
  SetDialogHandler(GuiDialog);
  return true;
}();

}  // namespace
}  // namespace kwin
