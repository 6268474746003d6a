#include "batch/ZipFiles.h"

#include <sys/stat.h>

#include "NativePath.h"

namespace {

bool IsZipFile(const QByteArray &name) {
  struct stat info {};
  if (name.isEmpty() || ::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  const QByteArray fileName = name.mid(name.lastIndexOf('/') + 1).toLower();
  return fileName.endsWith(".zip") || fileName.endsWith(".zip.001");
}

}  // namespace

ZipFileSelection SelectZipFiles(const QList<QByteArray> &names) {
  ZipFileSelection selection;
  for (const QByteArray &name : names) {
    if (IsZipFile(name))
      selection.archives << CleanNativePath(name);
    else
      selection.leftOut << name;
  }
  return selection;
}
