#include "batch/ZipFiles.h"

#include <sys/stat.h>

#include "NativePath.h"

namespace {

bool IsZipFile(const QByteArray &name) {
  struct stat info {};
  if (name.isEmpty() || ::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  const QByteArray fileName = name.mid(name.lastIndexOf('/') + 1);
  return fileName.size() >= 4 && fileName.right(4).toLower() == ".zip";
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
