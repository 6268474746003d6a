#include "FittingMessageBox.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

FittingMessageBox::FittingMessageBox(Icon icon, const QString &caption, const QString &text)
    : QMessageBox(icon, caption, text, QMessageBox::NoButton) {
  setTextFormat(Qt::PlainText);
  // Selectable text is laid out as a document, which wraps long paths after "/" and, where a
  // run has no break at all, anywhere; it also lets the user copy what the box says.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setSizeGripEnabled(true);
}

void FittingMessageBox::wrapWithin(int width) {
  auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
  auto *document = label ? label->findChild<QTextDocument *>() : nullptr;
  if (!document) return;
  // Lines break where Unicode allows (after "/" in a path, at spaces) and, in a run longer
  // than the line, anywhere.
  QTextOption option = document->defaultTextOption();
  if (option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere &&
      label->maximumWidth() == width)
    return;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document->setDefaultTextOption(option);
  label->setMaximumWidth(width);
  // The box was sized for the label before it could wrap anywhere; size it again.
  layout()->invalidate();
  const int boxWidth = std::min(width + (this->width() - label->width()), this->width());
  const int boxHeight = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(boxWidth)
                                                      : layout()->totalMinimumSize().height();
  setFixedSize(boxWidth, boxHeight);
}

bool FittingMessageBox::event(QEvent *event) {
  const bool sizing = event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show;
  if (!sizing) {
    const bool handled = QMessageBox::event(event);
    // A size the user gave the box (dragging its edge or its grip) is kept when the box is
    // laid out again.
    if (event->type() == QEvent::Resize && !fitting_ && isVisible()) chosenSize_ = size();
    return handled;
  }
  fitting_ = true;
  const bool handled = QMessageBox::event(event);
  fitToScreen();
  fitting_ = false;
  return handled;
}

void FittingMessageBox::fitToScreen() {
  if (!isVisible() || !screen()) return;
  const QRect area = screen()->availableGeometry();
  wrapWithin(area.width() / 2);
  // The frame around the box, as the window manager draws it (none offscreen).
  const QSize frame = frameGeometry().size() - size();
  const QSize room = area.size() - frame;
  const QSize fitted = size().boundedTo(room);
  setMinimumSize(fitted);
  setMaximumSize(room);
  const QSize wanted = fitted.expandedTo(chosenSize_).boundedTo(room);
  if (wanted != size()) resize(wanted);
  // Keep the whole frame on the screen.
  QRect placed = frameGeometry();
  placed.moveLeft(std::clamp(placed.left(), area.left(), area.right() - placed.width() + 1));
  placed.moveTop(std::clamp(placed.top(), area.top(), area.bottom() - placed.height() + 1));
  if (placed.topLeft() != frameGeometry().topLeft()) move(placed.topLeft());
  // The details pane takes what the user adds to the box's height.
  if (auto *details = findChild<QTextEdit *>()) {
    details->setMinimumHeight(details->height());
    details->setMaximumHeight(QWIDGETSIZE_MAX);
  }
}
