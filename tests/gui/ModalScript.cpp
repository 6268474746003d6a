#include "ModalScript.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>

ModalScript::ModalScript() {
  timer_.setInterval(5);
  connect(&timer_, &QTimer::timeout, this, &ModalScript::poll);
  timer_.start();
}

ModalScript &ModalScript::then(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

void ModalScript::poll() {
  QWidget *modal = QApplication::activeModalWidget();
  // A progress window is watched by the test itself, not answered like a question.
  if (!modal || !modal->isVisible() || modal == lastHandled_ ||
      modal->objectName() == QLatin1String("BatchProgress"))
    return;
  lastHandled_ = modal;
  if (steps_.empty()) {
    unexpected_ << modal->windowTitle() + QStringLiteral(": ") + MessageText(modal);
    QTest::keyClick(modal, Qt::Key_Escape);
    return;
  }
  // The step runs from a posted event rather than from this timer: a step that opens a nested
  // modal loop (pressing Enter in a file dialog that then warns) must not keep the timer from
  // seeing the next window.
  QMetaObject::invokeMethod(
      this,
      [step = std::move(steps_.front()), window = QPointer<QWidget>(modal)] {
        if (window) step(window);
      },
      Qt::QueuedConnection);
  steps_.pop_front();
}

bool WaitUntil(const std::function<bool()> &ready, int milliseconds) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!ready()) {
    if (elapsed.elapsed() > milliseconds) return false;
    QTest::qWait(5);
  }
  return true;
}

QString MessageText(QWidget *modal) {
  if (auto *box = qobject_cast<QMessageBox *>(modal)) return box->text();
  return {};
}

void ClickButton(QWidget *modal, const QString &buttonText) {
  for (QAbstractButton *button : modal->findChildren<QAbstractButton *>()) {
    if (button->text().remove(u'&') == QString(buttonText).remove(u'&') && button->isVisible()) {
      QTest::mouseClick(button, Qt::LeftButton);
      return;
    }
  }
  ADD_FAILURE() << "no button \"" << buttonText.toStdString() << "\" in \""
                << modal->windowTitle().toStdString() << '"';
  QTest::keyClick(modal, Qt::Key_Escape);
}
