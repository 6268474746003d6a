#include "ZipFiles.h"

#include <QDir>
#include <QFileInfo>

ZipFileSelection SelectZipFiles(const QStringList &names) {
  ZipFileSelection selection;
  for (const QString &name : names) {
    const QFileInfo file(name);
    if (!name.isEmpty() && file.isFile() && file.suffix().compare(u"zip", Qt::CaseInsensitive) == 0)
      selection.archives << QDir::cleanPath(file.absoluteFilePath());
    else
      selection.leftOut << name;
  }
  return selection;
}
