// Choosing archives through the real file dialog, by dropping them, and deleting them again.
#include <QFileDialog>
#include <QMimeData>
#include <QScrollBar>
#include <QToolTip>
#include <QUrl>

#include "ProgramFixture.h"
#include "TOpenDialog.h"

namespace {

class ArchiveSelection : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    archives_ = root_ + "/archives";
    for (const char *name : {"b.zip", "a.zip", "d.zip", "c one.zip", "notes.txt", "set.zip.001",
                             "set.zip.002", "set.z01"})
      WriteFile(archives_ + '/' + name, "not opened here");
  }
  QString Path(const char *name) const { return archives_ + '/' + name; }

  QString archives_;
};

TEST_F(ArchiveSelection, OneArchiveIsListedWithItsFullPath) {
  ChooseFiles(archives_, {"b.zip"});
  EXPECT_EQ(ListedPaths(), QStringList{Path("b.zip")});
  EXPECT_EQ(window_->odlgGetFileList()->Files(), QStringList{Path("b.zip")});
}

TEST_F(ArchiveSelection, TwoRunsAreListedSortedTogether) {
  ChooseFiles(archives_, {"d.zip", "b.zip"});
  ChooseFiles(archives_, {"c one.zip", "a.zip"});
  EXPECT_EQ(ListedPaths(),
            (QStringList{Path("a.zip"), Path("b.zip"), Path("c one.zip"), Path("d.zip")}));
}

TEST_F(ArchiveSelection, TheSameArchiveTwiceIsListedTwice) {
  ChooseFiles(archives_, {"a.zip"});
  ChooseFiles(archives_, {"a.zip"});
  EXPECT_EQ(ListedPaths(), (QStringList{Path("a.zip"), Path("a.zip")}));
}

TEST_F(ArchiveSelection, ACancelledRunAddsNothingAndEmptiesTheSelection) {
  ChooseFiles(archives_, {"a.zip", "b.zip"});
  ChooseFiles(archives_, {});
  EXPECT_EQ(ListedPaths(), (QStringList{Path("a.zip"), Path("b.zip")}));
  EXPECT_TRUE(window_->odlgGetFileList()->Files().isEmpty());
}

TEST_F(ArchiveSelection, ManyEntriesContinueInColumnsToTheRight) {
  QStringList names;
  for (int i = 0; i < 30; ++i) {
    names << QString("archive-%1.zip").arg(i, 2, 10, QChar('0'));
    WriteFile(archives_ + '/' + names.back(), "x");
  }
  ChooseFiles(archives_, names);
  QListWidget *list = List();
  ASSERT_EQ(list->count(), 30);
  // One column is in view; the next starts to its right, reached by the horizontal scroll bar.
  EXPECT_TRUE(WaitUntil([list] { return list->horizontalScrollBar()->isVisible(); }));
  EXPECT_FALSE(list->verticalScrollBar()->isVisible());
  const QRect first = list->visualItemRect(list->item(0));
  const QRect nextColumn = list->visualItemRect(list->item(list->count() - 1));
  EXPECT_GE(nextColumn.left(), first.left() + 216);
  EXPECT_EQ(first.width(), 216);
}

TEST_F(ArchiveSelection, ALongPathShowsFromItsStartAndWholeInItsTooltip) {
  const QString folder = archives_ + "/a-folder-with-a-rather-long-name/and-another-one-below-it";
  const QString path = folder + "/data-2024-tagged-download.zip";
  WriteFile(path, "x");
  ChooseFiles(folder, {"data-2024-tagged-download.zip"});
  QListWidget *list = List();
  ASSERT_EQ(ListedPaths(), QStringList{path});
  const QRect row = list->visualItemRect(list->item(0));
  ASSERT_GT(list->fontMetrics().horizontalAdvance(path), row.width());

  // Resting the pointer on the row shows the whole path.
  QHelpEvent rest(QEvent::ToolTip, row.center(), list->viewport()->mapToGlobal(row.center()));
  QApplication::sendEvent(list->viewport(), &rest);
  EXPECT_TRUE(WaitUntil([] { return QToolTip::isVisible(); }));
  EXPECT_EQ(QToolTip::text(), path);
  QToolTip::hideText();

  // The row reads as the path's start does, with nothing left out in the middle: it looks the
  // same as a row holding only as much of the path as fits.
  const QImage whole = list->viewport()->grab(row).toImage();
  QString start = path;
  while (list->fontMetrics().horizontalAdvance(start) > row.width() - 24) start.chop(1);
  list->item(0)->setText(start);
  const QImage cut = list->viewport()->grab(row).toImage();
  const int shown = list->fontMetrics().horizontalAdvance(start) - 2;
  ASSERT_GT(shown, row.width() / 2);
  EXPECT_TRUE(whole.copy(0, 0, shown, whole.height()) == cut.copy(0, 0, shown, cut.height()))
      << "the row does not show the path from its start";
}

TEST_F(ArchiveSelection, DeleteSelectedRemovesEverySelectedEntry) {
  ChooseFiles(archives_, {"a.zip", "b.zip", "c one.zip", "d.zip"});
  // Click the first, Ctrl-click the third and the fourth, then use the pop-up menu over the
  // second, which stays.
  QListWidget *list = List();
  auto rowCentre = [list](int row) { return list->visualItemRect(list->item(row)).center(); };
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(2));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(3));
  PickPopup(list, 1, "pmDelete");
  EXPECT_EQ(ListedPaths(), QStringList{Path("b.zip")});
  // The dialog's own selection is not touched.
  EXPECT_EQ(window_->odlgGetFileList()->Files().size(), 4);
}

TEST_F(ArchiveSelection, DeleteSelectedWithNothingSelectedDoesNothing) {
  ChooseFiles(archives_, {"a.zip", "b.zip"});
  List()->clearSelection();
  PickPopup(List(), 0, "pmDelete");
  EXPECT_EQ(ListedPaths(), (QStringList{Path("a.zip"), Path("b.zip")}));
}

TEST_F(ArchiveSelection, DroppedZipFilesAreListedAndOtherFilesAreRefused) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Path("d.zip")), QUrl::fromLocalFile(Path("notes.txt")),
                QUrl::fromLocalFile(Path("a.zip"))});
  EXPECT_TRUE(DropOnList(data));
  EXPECT_EQ(ListedPaths(), (QStringList{Path("a.zip"), Path("d.zip")}));

  QMimeData textOnly;
  textOnly.setUrls({QUrl::fromLocalFile(Path("notes.txt"))});
  EXPECT_FALSE(DropOnList(textOnly));
  EXPECT_EQ(ListedPaths(), (QStringList{Path("a.zip"), Path("d.zip")}));
}

// A split archive is dropped as a file manager selects it, all its pieces at once: the first
// piece stands for the set and is the only one listed.
TEST_F(ArchiveSelection, ADroppedSplitArchiveIsListedByItsFirstPiece) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Path("set.z01")), QUrl::fromLocalFile(Path("set.zip.002")),
                QUrl::fromLocalFile(Path("set.zip.001"))});
  EXPECT_TRUE(DropOnList(data));
  EXPECT_EQ(ListedPaths(), QStringList{Path("set.zip.001")});
}

// The dialog's one filter offers the first piece of a split archive beside whole archives.
TEST_F(ArchiveSelection, TheDialogOffersTheFirstPieceOfASplitArchive) {
  QStringList filters;
  ModalScript script;
  script.then([&filters](QWidget *modal) {
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    ASSERT_TRUE(dialog);
    filters = dialog->nameFilters();
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  Click("btChooseFiles");
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(filters, QStringList{"Zip Files (*.zip *.zip.001)"});
}

}  // namespace
