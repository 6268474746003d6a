#include "batch/ZipFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRegularExpression>

#include "NativePath.h"

namespace {

// The signature of a local header, with which a zip archive starts, or of the end record, which
// is all an empty archive holds.
bool StartsAsZipArchive(const QByteArray &name) {
  const int file = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (file < 0) return false;
  char start[4] = {};
  const bool read = ::read(file, start, sizeof start) == static_cast<ssize_t>(sizeof start);
  ::close(file);
  const QByteArray signature(start, sizeof start);
  return read &&
         (signature == QByteArray("PK\x03\x04", 4) || signature == QByteArray("PK\x05\x06", 4));
}

// A later piece or part of a split archive (.zip.002, .z01): it may start with a local header, yet
// only the whole set is an archive, named by its .zip.001 or .zip.
bool IsLaterPiece(const QByteArray &fileName) {
  static const QRegularExpression piece(QStringLiteral("\\.(zip\\.[0-9]{3}|z[0-9]{2,})$"));
  return piece.match(QString::fromLatin1(fileName)).hasMatch();
}

bool IsZipFile(const QByteArray &name, ZipFileTest test) {
  struct stat info {};
  if (name.isEmpty() || ::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  const QByteArray fileName = name.mid(name.lastIndexOf('/') + 1).toLower();
  if (fileName.endsWith(".zip") || fileName.endsWith(".zip.001")) return true;
  return test == ZipFileTest::NameOrContent && !IsLaterPiece(fileName) && StartsAsZipArchive(name);
}

}  // namespace

ZipFileSelection SelectZipFiles(const QList<QByteArray> &names, ZipFileTest test) {
  ZipFileSelection selection;
  for (const QByteArray &name : names) {
    if (IsZipFile(name, test))
      selection.archives << CleanNativePath(name);
    else
      selection.leftOut << name;
  }
  return selection;
}
