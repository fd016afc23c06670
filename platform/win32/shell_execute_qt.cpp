#include <QDesktopServices>
#include <QGuiApplication>
#include <QThread>
#include <QUrl>

#include "platform/win32/shell_execute_internal.h"

namespace kwin::shell {

namespace {

// Strict parsing: the handler gets exactly the address that was checked, or nothing.
QUrl Parse(const std::string& utf8Url) {
  return QUrl(QString::fromUtf8(utf8Url.data(), static_cast<int>(utf8Url.size())), QUrl::StrictMode);
}

}  // namespace

bool ParsesAsWebUrl(const std::string& utf8Url) {
  QUrl url = Parse(utf8Url);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

bool ParsesAsMailUrl(const std::string& utf8Url) {
  QUrl url = Parse(utf8Url);
  return url.isValid() && url.scheme().toLower() == "mailto" && !url.path().isEmpty();
}

std::string FolderUrl(const std::string& posixFolder) {
  return QUrl::fromLocalFile(QString::fromUtf8(posixFolder.data(), static_cast<int>(posixFolder.size())))
      .toString(QUrl::FullyEncoded)
      .toStdString();
}

bool OpenUrl(const std::string& utf8Url) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  QUrl url = Parse(utf8Url);
  QCoreApplication* app = QCoreApplication::instance();
  if (QThread::currentThread() != app->thread()) {
    QMetaObject::invokeMethod(app, [url] { QDesktopServices::openUrl(url); }, Qt::QueuedConnection);
    return true;
  }
  return QDesktopServices::openUrl(url);
}

}  // namespace kwin::shell
