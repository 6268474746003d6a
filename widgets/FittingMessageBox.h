// A message box that stays within the screen it opens on: its text can be selected and copied,
// long lines wrap at the separators Unicode allows (after "/") or anywhere, and once shown the
// box can be made wider and taller by the user, up to the screen's available area, so a long
// details pane can be read.
#pragma once

#include <QMessageBox>

class FittingMessageBox : public QMessageBox {
 public:
  FittingMessageBox(Icon icon, const QString &caption, const QString &text);

 protected:
  bool event(QEvent *event) override;

 private:
  // Sizes the box to its contents, or larger where the user made it larger, never beyond the
  // screen's available area, and keeps the whole box on the screen.
  void fitToScreen();
  // Lets the text wrap anywhere a line must break, within width pixels.
  void wrapWithin(int width);

  bool shown_ = false;
  bool fitting_ = false;
  QSize chosenSize_;
};
