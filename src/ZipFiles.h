// Tells zip archives from other names: an existing file whose name ends in .zip, in any case.
#pragma once

#include <QStringList>

struct ZipFileSelection {
  QStringList archives;  // full paths, in the order given
  QStringList leftOut;   // the other names, as given
};

// Relative names are taken from the working directory.
ZipFileSelection SelectZipFiles(const QStringList &names);
