// Tells zip archives from other names: an existing file whose name ends in .zip, or in .zip.001
// (the first piece of an archive cut into pieces, which stands for all of them), in any case, or,
// for files a file manager hands over, one that starts as a zip archive does.
// Names are the system's bytes, which need not be valid UTF-8.
#pragma once

#include <QByteArray>
#include <QList>

struct ZipFileSelection {
  QList<QByteArray> archives;  // full paths, in the order given
  QList<QByteArray> leftOut;   // the other names, as given
};

enum class ZipFileTest {
  Name,           // the name ends in .zip
  NameOrContent,  // or the file starts as a zip archive: a .docx, .odt, .epub or .jar is one, and
                  // the desktop offers Orbisk to open them, as they are kinds of zip archive
};

// Relative names are taken from the working directory.
ZipFileSelection SelectZipFiles(const QList<QByteArray> &names,
                                ZipFileTest test = ZipFileTest::Name);
