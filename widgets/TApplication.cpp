#include "TApplication.h"

#include <QCoreApplication>
#include <exception>

#include "DefaultErrorBox.h"

namespace {

QString &StoredTitle() {
  static QString title;
  return title;
}

}  // namespace

QString TApplication::Title() {
  return StoredTitle();
}

void TApplication::setTitle(const QString &title) {
  StoredTitle() = title;
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception &fault) {
    ShowErrorBox(QString::fromLocal8Bit(fault.what()));
  } catch (...) {
    ShowErrorBox(QCoreApplication::translate("TApplication", "An unknown fault occurred"));
  }
  return false;
}
