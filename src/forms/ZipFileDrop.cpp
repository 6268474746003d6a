#include "forms/ZipFileDrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "batch/ZipFiles.h"

ZipFileDrop::ZipFileDrop(QWidget *target, Receiver receive)
    : QObject(target), receive_(std::move(receive)) {
  target->setAcceptDrops(true);
  target->installEventFilter(this);
}

namespace {

// The path of a file: URL as bytes. A URL carries a path's bytes percent-encoded, and keeps
// those that are not UTF-8 encoded, so decoding the encoded form gives them back exactly.
QByteArray LocalPathOf(const QUrl &url) {
  QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  // As QUrl::toLocalFile names a file on another host.
  if (!url.host().isEmpty()) path.prepend("//" + url.host().toUtf8());
  return path;
}

}  // namespace

QList<QByteArray> ZipFileDrop::ZipFiles(const QMimeData *data) {
  QList<QByteArray> files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl &url : data->urls()) {
    if (url.isLocalFile()) files << LocalPathOf(url);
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
      const QList<QByteArray> paths = ZipFiles(drop->mimeData());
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
