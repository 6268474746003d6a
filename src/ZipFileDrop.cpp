#include "ZipFileDrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "ZipFiles.h"

ZipFileDrop::ZipFileDrop(QWidget *target, Receiver receive)
    : QObject(target), receive_(std::move(receive)) {
  target->setAcceptDrops(true);
  target->installEventFilter(this);
}

QStringList ZipFileDrop::ZipFiles(const QMimeData *data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl &url : data->urls()) {
    if (url.isLocalFile()) files << url.toLocalFile();
  }
  return SelectZipFiles(files).archives;
}

bool ZipFileDrop::eventFilter(QObject *, QEvent *event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto *drag = static_cast<QDragMoveEvent *>(event);
      if (ZipFiles(drag->mimeData()).isEmpty()) {
        drag->ignore();
      } else {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      }
      return true;
    }
    case QEvent::Drop: {
      auto *drop = static_cast<QDropEvent *>(event);
      const QStringList paths = ZipFiles(drop->mimeData());
      if (paths.isEmpty()) {
        drop->ignore();
      } else {
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        receive_(paths);
      }
      return true;
    }
    default:
      return false;
  }
}
