// Small fixtures made in the test's own temporary folder.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <ostream>
#include <utility>
#include <vector>

// Lets test failures print Qt strings readably.
inline void PrintTo(const QString &text, std::ostream *out) {
  *out << '"' << text.toStdString() << '"';
}

using ZipEntries = std::vector<std::pair<QString, QByteArray>>;

// Writes a zip archive holding the given entries (name, content), deflated, with the fixture
// builder the engine tests share.
void MakeZip(const QString &path, const ZipEntries &entries);

// Writes bytes to a file, creating its folder.
void WriteFile(const QString &path, const QByteArray &bytes);

QByteArray ReadFile(const QString &path);

// Makes under root, an existing folder given as its exact bytes, each of paths (relative, as
// exact bytes, which need not be UTF-8): a folder where the path ends in '/', otherwise a small
// file, creating the folders on the way.
void MakeNativeTree(const QByteArray &root, const QList<QByteArray> &paths);

// Removes path and everything under it, names that are not UTF-8 included (Qt's QDir and
// QTemporaryDir pass over those).
void RemoveNativeTree(const QByteArray &path);

// The process's working directory as its exact bytes.
QByteArray NativeCurrentDirectory();
