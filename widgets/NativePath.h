// Paths as the system keeps them: bytes, which need not be valid UTF-8. Qt's QString paths lose
// such bytes, so the widgets keep these and show the decoded form.
#pragma once

#include <QByteArray>
#include <QString>

// The process's working directory, exactly as the system gives it; "/" when it cannot be read.
QByteArray NativeWorkingDirectory();

// path made absolute against the working directory, with "." and ".." levels and repeated
// separators taken out as QDir::cleanPath does, and no trailing separator except at the root.
QByteArray CleanNativePath(const QByteArray &path);

// What a person reads for a path: its bytes decoded, with U+FFFD where they are not UTF-8.
QString DisplayPath(const QByteArray &path);

// The existing path whose display form is path: each level is taken as it encodes when such an
// entry exists, and otherwise as the entry of its folder that reads the same (the first in byte
// order when several do). Levels found neither way are kept encoded.
QByteArray NativePathOf(const QString &path);
