#include "FittingMessageBox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

namespace {

QString IconName(QMessageBox::Icon icon) {
  switch (icon) {
    case QMessageBox::Information:
      return QCoreApplication::translate("FittingMessageBox", "Information");
    case QMessageBox::Warning:
      return QCoreApplication::translate("FittingMessageBox", "Warning");
    case QMessageBox::Critical:
      return QCoreApplication::translate("FittingMessageBox", "Error");
    case QMessageBox::Question:
      return QCoreApplication::translate("FittingMessageBox", "Question");
    case QMessageBox::NoIcon:
      break;
  }
  return {};
}

}  // namespace

FittingMessageBox::FittingMessageBox(Icon icon, const QString &caption, const QString &text)
    : QMessageBox(icon, caption, text, QMessageBox::NoButton) {
  setTextFormat(Qt::PlainText);
  // Selectable text is laid out as a document, which wraps long paths after "/" and, where a
  // run has no break at all, anywhere; it also lets the user copy what the box says.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setSizeGripEnabled(true);
  // The icon says what kind of message this is; a screen reader says it in words.
  if (auto *iconLabel = findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label")))
    iconLabel->setAccessibleName(IconName(icon));
}

bool FittingMessageBox::event(QEvent *event) {
  switch (event->type()) {
    case QEvent::LayoutRequest:
      if (shown_) {
        // QMessageBox would fix its size to its contents again; the box sizes itself instead.
        const bool handled = QDialog::event(event);
        fitToScreen();
        return handled;
      }
      break;
    case QEvent::Resize:
      // A size the user gave the box (dragging its edge or grip) is kept when it is laid out
      // again.
      if (shown_ && !fitting_) chosenSize_ = static_cast<QResizeEvent *>(event)->size();
      break;
    default:
      break;
  }
  const bool handled = QMessageBox::event(event);
  if (event->type() == QEvent::Show) {
    shown_ = true;
    fitToScreen();
  }
  return handled;
}

void FittingMessageBox::wrapWithin(int width) {
  auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
  auto *document = label ? label->findChild<QTextDocument *>() : nullptr;
  if (!document) return;
  // Lines break where Unicode allows (after "/" in a path, at spaces) and, in a run longer
  // than the line, anywhere.
  QTextOption option = document->defaultTextOption();
  if (option.wrapMode() != QTextOption::WrapAtWordBoundaryOrAnywhere) {
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
  }
  if (label->maximumWidth() != width) label->setMaximumWidth(width);
}

void FittingMessageBox::fitToScreen() {
  if (!isVisible() || !screen()) return;
  fitting_ = true;
  const QRect area = screen()->availableGeometry();
  wrapWithin(area.width() / 2);
  // The frame around the box, as the window manager draws it (none offscreen).
  const QSize room = area.size() - (frameGeometry().size() - size());
  layout()->activate();
  const int width =
      std::min(std::max(this->width(), layout()->totalMinimumSize().width()), room.width());
  const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                   : layout()->totalMinimumSize().height();
  const QSize needed = QSize(width, height).boundedTo(room);
  if (minimumSize() != needed) setMinimumSize(needed);
  if (maximumSize() != room) setMaximumSize(room);
  const QSize wanted = needed.expandedTo(chosenSize_).boundedTo(room);
  if (wanted != size()) resize(wanted);
  // Keep the whole frame on the screen.
  QRect placed = frameGeometry();
  placed.setSize(wanted + (frameGeometry().size() - size()));
  placed.moveLeft(std::clamp(placed.left(), area.left(), area.right() - placed.width() + 1));
  placed.moveTop(std::clamp(placed.top(), area.top(), area.bottom() - placed.height() + 1));
  if (placed.topLeft() != frameGeometry().topLeft()) move(placed.topLeft());
  fitting_ = false;
}
