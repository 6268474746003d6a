#include "Fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ZipBuilder.h"

void MakeZip(const QString &path, const ZipEntries &entries) {
  std::vector<ziptest::EntrySpec> specs;
  for (const auto &[name, content] : entries) {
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
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

QByteArray ReadFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}
