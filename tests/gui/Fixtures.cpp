/*
 * Builds the files and folders the tests work on, and reads or removes them again. Archives are
 * put together in memory and then written like any other file. Paths given as QString go through
 * Qt, while those given as bytes go straight to system calls, so names that are not UTF-8 survive.
 */
#include "Fixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "ZipBuilder.h"

void MakeZip(const QString &path, const ZipEntries &entries) {
  std::vector<ziptest::EntrySpec> specs;
  for (const auto &[name, content] : entries) {
    // Sizes differ only beyond ASCII: "ü" is one QChar but two bytes, which sets the flag below.
    const QByteArray utf8 = name.toUtf8();
    ziptest::EntrySpec entry =
        ziptest::fileEntry(utf8.toStdString(), content.toStdString(), ziptest::kDeflated);
    // As zip tools mark names beyond ASCII.
    if (utf8.size() != name.size()) entry.flags |= ziptest::kFlagUtf8;
    specs.push_back(std::move(entry));
  }
  WriteFile(path, QByteArray::fromStdString(ziptest::buildZip(specs)));
}

void WriteFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  // A failed assertion returns from this function only; the caller goes on.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

QByteArray ReadFile(const QString &path) {
  QFile file(path);
  // An unreadable file and an empty one both give an empty result.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

void MakeNativeTree(const QByteArray &root, const QList<QByteArray> &paths) {
  for (const QByteArray &path : paths) {
    QByteArray made = root;
    const QList<QByteArray> levels = path.split('/');
    // "a/b/" splits into "a", "b" and an empty last level, so b still counts as a folder and no
    // file is made.
    for (qsizetype level = 0; level < levels.size(); ++level) {
      if (levels[level].isEmpty()) continue;
      made += '/' + levels[level];
      if (level + 1 < levels.size()) {
        struct stat info {};
        if (::stat(made.constData(), &info) == 0) continue;
        ASSERT_EQ(::mkdir(made.constData(), 0777), 0)
            << made.toStdString() << ": " << std::strerror(errno);
      } else {
        std::FILE *file = std::fopen(made.constData(), "wb");
        ASSERT_TRUE(file) << made.toStdString() << ": " << std::strerror(errno);
        std::fputs("not opened here", file);
        std::fclose(file);
      }
    }
  }
}

QByteArray NativeCurrentDirectory() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? QByteArray(buffer) : QByteArray();
}

void RemoveNativeTree(const QByteArray &path) {
  std::error_code error;
  std::filesystem::remove_all(std::filesystem::path(path.toStdString()), error);
  EXPECT_FALSE(error) << path.toStdString() << ": " << error.message();
}
