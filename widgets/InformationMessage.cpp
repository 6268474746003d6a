#include "InformationMessage.h"

#include "FittingMessageBox.h"

void ShowInformation(const QString &text, const QString &details, const QString &informative) {
  // No parent: the box is centred on the screen and, being application-modal, keeps every other
  // window from taking input until it is dismissed.
  FittingMessageBox box(QMessageBox::Information, QStringLiteral("Information"), text);
  box.setObjectName("InformationMessage");
  box.setStandardButtons(QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  if (!informative.isEmpty()) box.setInformativeText(informative);
  if (!details.isEmpty()) box.setDetailedText(details);
  box.exec();
}
