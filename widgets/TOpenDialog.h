// The open-file dialog: chooses one or more existing files. Its selection holds the full paths of
// the last run; its file name is the first path of the last confirmed run and is offered again by
// the next run.
//
// Qt's dialog reads folders through Qt, which leaves out names that are not UTF-8, and knows paths
// only as decoded strings. Such a file is chosen by typing its name as it reads, with U+FFFD for
// the bytes that are not UTF-8 (as the archive list shows it), also in a folder level such as
// "dir\uFFFD/a.zip"; NativeFiles() gives its exact bytes.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

class TOpenDialog : public QObject {
  Q_OBJECT

 public:
  explicit TOpenDialog(QWidget *owner);

  // Filter entries as "description|pattern" pairs joined by "|", e.g. "Zip Files|*.zip".
  QString Filter() const { return filter_; }
  void setFilter(const QString &filter) { filter_ = filter; }

  QString FileName() const { return fileName_; }
  void setFileName(const QString &fileName) { fileName_ = fileName; }

  // The full paths chosen by the last run, in the order the dialog reports them; empty after a
  // cancelled run.
  QStringList Files() const { return files_; }
  // The same paths as the exact bytes of existing files, in the same order.
  QList<QByteArray> NativeFiles() const { return nativeFiles_; }

  // Runs the dialog modally; true when the user confirmed a selection.
  bool Execute();

  // The filter in the form the file dialog takes, e.g. "Zip Files (*.zip)".
  static QStringList NameFilters(const QString &filter);

 private:
  QWidget *owner_;
  QString filter_;
  QString fileName_;
  QStringList files_;
  QList<QByteArray> nativeFiles_;
};
