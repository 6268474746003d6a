// Small fixtures made in the test's own temporary folder.
#pragma once

#include <QByteArray>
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
