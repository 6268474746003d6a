#include "InformationMessage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "FittingMessageBox.h"

void ShowInformation(const QString &text, const QString &details, const QString &informative,
                     const InformationAction &action) {
  // No parent: the box is centred on the screen and, being application-modal, keeps every other
  // window from taking input until it is dismissed.
  FittingMessageBox box(QMessageBox::Information,
                        QCoreApplication::translate("InformationMessage", "Information"), text);
  box.setObjectName("InformationMessage");
  box.setStandardButtons(QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  if (!informative.isEmpty()) box.setInformativeText(informative);
  if (!details.isEmpty()) box.setDetailedText(details);
  const QPushButton *actionButton =
      action.run ? box.addButton(action.text, QMessageBox::ActionRole) : nullptr;
  box.exec();
  if (actionButton && box.clickedButton() == actionButton) action.run();
}

int InformationLinesThatFit(const QStringList &lines, const QString &informative) {
  const QScreen *screen = QApplication::primaryScreen();
  if (!screen) return static_cast<int>(lines.size());
  const QRect area = screen->availableGeometry();
  const QFontMetrics metrics(QApplication::font("QMessageBox"));
  // Room for the title bar, the first line, the buttons and the margins, and for the details
  // pane the user may open beneath them.
  constexpr int kBoxChrome = 170;
  constexpr int kDetailsPane = 140;
  const int wrapWidth = std::max(std::min(area.width() / 2, 500), 100);
  const auto wrappedHeight = [&](const QString &text) {
    return metrics.boundingRect(QRect(0, 0, wrapWidth, 100000), Qt::TextWrapAnywhere, text)
        .height();
  };
  int room = area.height() - kBoxChrome - kDetailsPane - metrics.lineSpacing();
  if (!informative.isEmpty()) room -= wrappedHeight(informative) + metrics.lineSpacing();
  int fitting = 0;
  for (const QString &line : lines) {
    const int height = wrappedHeight(line);
    if (height > room) break;
    room -= height;
    ++fitting;
  }
  // The line that counts the rest needs room too.
  if (fitting < static_cast<int>(lines.size()) && room < metrics.lineSpacing())
    fitting = std::max(fitting - 1, 1);
  return std::max(fitting, 1);
}
