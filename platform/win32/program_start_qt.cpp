/*
 * Hands a local file to the desktop's handler through Qt, refusing when the process has no
 * QGuiApplication.
 */
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include <string>

namespace kwin::shell {

bool OpenLocalFile(const std::string& posixPath) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromUtf8(posixPath.c_str())));
}

}  // namespace kwin::shell
