#include "NativePath.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <vector>

QByteArray NativeWorkingDirectory() {
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return QByteArrayLiteral("/");
    buffer.resize(buffer.size() * 2);
  }
  return QByteArray(buffer.data());
}

QByteArray CleanNativePath(const QByteArray &path) {
  const QByteArray absolute = path.startsWith('/') ? path : NativeWorkingDirectory() + '/' + path;
  QList<QByteArray> levels;
  for (const QByteArray &level : absolute.split('/')) {
    if (level.isEmpty() || level == ".") continue;
    if (level == "..") {
      if (!levels.isEmpty()) levels.removeLast();
      continue;
    }
    levels << level;
  }
  QByteArray clean;
  for (const QByteArray &level : levels) clean += '/' + level;
  return clean.isEmpty() ? QByteArrayLiteral("/") : clean;
}

QString DisplayPath(const QByteArray &path) {
  return QFile::decodeName(path);
}

namespace {

bool Exists(const QByteArray &path) {
  struct stat info {};
  return ::lstat(path.constData(), &info) == 0;
}

// The entry of folder whose name reads as name, or an empty array.
QByteArray EntryReadingAs(const QByteArray &folder, const QString &name) {
  QByteArray found;
  DIR *dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
  if (!dir) return found;
  while (const dirent *entry = ::readdir(dir)) {
    const QByteArray candidate(entry->d_name);
    if (QFile::decodeName(candidate) == name && (found.isEmpty() || candidate < found))
      found = candidate;
  }
  ::closedir(dir);
  return found;
}

}  // namespace

QByteArray NativePathOf(const QString &path) {
  QByteArray native;
  const QStringList levels = path.split(u'/');
  for (qsizetype i = 0; i < levels.size(); ++i) {
    if (i > 0) native += '/';
    QByteArray level = QFile::encodeName(levels[i]);
    if (!level.isEmpty() && !Exists(native + level)) {
      const QByteArray entry = EntryReadingAs(native, levels[i]);
      if (!entry.isEmpty()) level = entry;
    }
    native += level;
  }
  return native;
}
