// A fresh main window per test, started in its own temporary folder, and the moves a person
// makes on it.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>

#include "Fixtures.h"
#include "ModalScript.h"
#include "TDirectoryListBox.h"
#include "forms/fOrbisk.h"

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  template <typename T>
  T *Find(const char *name) const {
    T *found = window_->findChild<T *>(QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
  }

  QListWidget *List() const { return Find<QListWidget>("lbxFilesToUnzip"); }
  TDirectoryListBox *Destinations() const { return Find<TDirectoryListBox>("dlbxUnzipto"); }
  QStringList ListedPaths() const;

  void Click(const char *button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
  // Chooses the named files of folder through the real file dialog (Choose Files).
  void ChooseFiles(const QString &folder, const QStringList &names);
  // Presses OK and returns the texts of the message boxes that follow, dismissing each; the
  // details of the last box go to details.
  QStringList RunBatch(QString *details = nullptr);
  // Opens the main menu and picks an item, as with the mouse.
  void PickMenu(const char *menu, const char *item);
  // Right-clicks a row of a list and picks the only item of its pop-up menu.
  void PickPopup(QAbstractItemView *list, int row, const char *popup);
  void DoubleClickDestination(const QString &rowText);
  // Drags data onto the archive list as a file manager does and drops it there when the list
  // takes the drag; returns whether it took it.
  bool DropOnList(const QMimeData &data);

  QTemporaryDir temp_;
  QString root_;         // the test's folder
  QString destination_;  // where the destination list starts
  QString previousDirectory_;
  std::unique_ptr<TfmOrbisk> window_;
};
