// Tells zip archives from other names: an existing file whose name ends in .zip, or in .zip.001
// (the first piece of an archive cut into pieces, which stands for all of them), in any case.
// Names are the system's bytes, which need not be valid UTF-8.
#pragma once

#include <QByteArray>
#include <QList>

struct ZipFileSelection {
  QList<QByteArray> archives;  // full paths, in the order given
  QList<QByteArray> leftOut;   // the other names, as given
};

// Relative names are taken from the working directory.
ZipFileSelection SelectZipFiles(const QList<QByteArray> &names);
