// Keeps a window from taking input while it waits for something, as a modal window would, but
// without one: the window still repaints and its timers run.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class InputBlock : public QObject {
 public:
  explicit InputBlock(QWidget *window);
  ~InputBlock() override;
  InputBlock(const InputBlock &) = delete;
  InputBlock &operator=(const InputBlock &) = delete;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QPointer<QWidget> window_;
};
