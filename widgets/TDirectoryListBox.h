// The directory list: shows the path from the root down to the current directory, then the
// current directory's subdirectories. A double-click or Enter on a row makes that row's directory
// the current one and the process's working directory; a single click, the arrow keys, typing a
// letter or a right-click only move the highlight.
#pragma once

#include <QByteArray>
#include <QString>

#include "TListBox.h"

class TDirectoryListBox : public TListBox {
  Q_OBJECT

 public:
  // What a row stands for; each kind has its own glyph.
  enum class RowKind { Open, Current, Closed };
  // A row's directory as its exact bytes (QByteArray).
  static constexpr int PathRole = Qt::UserRole;
  static constexpr int DepthRole = Qt::UserRole + 1;
  static constexpr int KindRole = Qt::UserRole + 2;

  // Starts at the process's working directory.
  explicit TDirectoryListBox(QWidget *parent = nullptr);

  // The current directory, without a trailing separator except at the root, as it is shown:
  // decoded, with U+FFFD for bytes that are not UTF-8.
  QString Directory() const;
  // The current directory as its exact bytes.
  QByteArray NativeDirectory() const { return directory_; }

  // Enters path and makes it the working directory; throws EInOutError when the directory
  // cannot be entered, leaving the current directory and the rows as they were.
  void setDirectory(const QString &path);
  void setNativeDirectory(const QByteArray &path);

  // Re-reads the rows from disk for the unchanged current directory and puts the highlight
  // back on the current directory's row.
  void Update();

 signals:
  void directoryChanged(const QString &directory);

 protected:
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  void addRow(const QByteArray &name, const QByteArray &path, int depth, RowKind kind);
  void enterRow(const QListWidgetItem *item);

  QByteArray directory_;
};
