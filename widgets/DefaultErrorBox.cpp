#include "DefaultErrorBox.h"

#include <QMessageBox>

#include "TApplication.h"

QString ErrorBoxText(const QString &message) {
  if (!message.isEmpty() && message.back() > QChar(u'.')) return message + u'.';
  return message;
}

void ShowErrorBox(const QString &message) {
  QMessageBox box(QMessageBox::Critical, TApplication::Title(), ErrorBoxText(message),
                  QMessageBox::Ok);
  box.setObjectName("DefaultErrorBox");
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
}
