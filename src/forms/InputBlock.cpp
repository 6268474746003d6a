/*
 * Filters events for the whole application while the object lives, and swallows input meant for
 * one window or the widgets in it. Other windows, such as a dialog above it, keep theirs.
 */
#include "forms/InputBlock.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

namespace {

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

InputBlock::InputBlock(QWidget *window) : window_(window) {
  qApp->installEventFilter(this);
}

InputBlock::~InputBlock() {
  qApp->removeEventFilter(this);
}

bool InputBlock::eventFilter(QObject *watched, QEvent *event) {
  // window_ turns null if the window is destroyed first; everything then passes.
  if (!window_ || !IsInput(event->type())) return false;
  auto *widget = qobject_cast<QWidget *>(watched);
  if (widget && widget->window() == window_) {
    // Ignored as well as swallowed, so the drag's source sees that a drop is refused.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) event->ignore();
    return true;
  }
  // A shortcut of the window (File > Exit's Alt key) arrives at its QWindow.
  auto *surface = qobject_cast<QWindow *>(watched);
  return surface && window_->windowHandle() == surface;
}
