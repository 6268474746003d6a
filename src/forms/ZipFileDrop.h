// Lets zip archives be dropped from a file manager onto a widget: only local files that
// SelectZipFiles takes for archives (.zip, .zip.001) are taken, as the exact bytes of their paths.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <functional>

class QMimeData;

class ZipFileDrop : public QObject {
 public:
  using Receiver = std::function<void(const QList<QByteArray> &paths)>;

  // Watches target (for a list, its viewport) and hands dropped archives to receive.
  ZipFileDrop(QWidget *target, Receiver receive);

  static QList<QByteArray> ZipFiles(const QMimeData *data);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  Receiver receive_;
};
