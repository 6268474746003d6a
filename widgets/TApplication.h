// The application object: a QApplication that shows every fault escaping an event handler in the
// default error box and then goes on dispatching events.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int &argc, char **argv);

  bool notify(QObject *receiver, QEvent *event) override;

  // The application's title, the caption of the default error box. It is kept apart from Qt's
  // application display name, which Qt would append to every window's frame title.
  static QString Title();
  static void setTitle(const QString &title);
};
