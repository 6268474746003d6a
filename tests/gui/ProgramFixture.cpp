#include "ProgramFixture.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>

void ProgramTest::SetUp() {
  ASSERT_TRUE(temp_.isValid());
  root_ = QDir(temp_.path()).canonicalPath();
  destination_ = root_ + "/destination";
  ASSERT_TRUE(QDir().mkpath(destination_));
  previousDirectory_ = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(destination_));
  window_ = std::make_unique<TfmOrbisk>();
  // Only the test about it shows the progress window; elsewhere a slow machine must not.
  window_->setProgressDelay(std::chrono::hours(1));
  fmOrbisk = window_.get();
  window_->show();
  QApplication::setActiveWindow(window_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
}

void ProgramTest::TearDown() {
  fmOrbisk = nullptr;
  window_.reset();
  QDir::setCurrent(previousDirectory_);
}

QStringList ProgramTest::ListedPaths() const {
  QStringList paths;
  for (int row = 0; row < List()->count(); ++row) paths << List()->item(row)->text();
  return paths;
}

void ProgramTest::ChooseFiles(const QString &folder, const QStringList &names) {
  ModalScript script;
  script.then([&](QWidget *modal) {
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    ASSERT_TRUE(dialog);
    dialog->setDirectory(folder);
    auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
    if (names.isEmpty()) {
      QTest::keyClick(dialog, Qt::Key_Escape);
      return;
    }
    QStringList quoted;
    for (const QString &name : names) quoted << '"' + name + '"';
    edit->setText(names.size() == 1 ? names.front() : quoted.join(' '));
    QTest::keyClick(edit, Qt::Key_Return);
  });
  Click("btChooseFiles");
  EXPECT_TRUE(script.finished());
  EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join('\n').toStdString();
}

QStringList ProgramTest::RunBatch(QString *details) {
  QStringList texts;
  ModalScript script;
  // At most two boxes follow a pass; a third would show up as unexpected.
  for (int box = 0; box < 2; ++box) {
    script.then([&texts, details](QWidget *modal) {
      texts << MessageText(modal);
      if (auto *message = qobject_cast<QMessageBox *>(modal); message && details)
        *details = message->detailedText();
      QTest::keyClick(modal, Qt::Key_Return);
    });
  }
  Click("btOK");
  EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join('\n').toStdString();
  return texts;
}

void ProgramTest::PickMenu(const char *menuName, const char *itemName) {
  auto *bar = Find<QMenuBar>("MainMenu1");
  auto *menu = Find<QMenu>(menuName);
  auto *item = Find<QAction>(itemName);
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
  ASSERT_TRUE(WaitUntil([menu] { return menu->isVisible(); }));
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

void ProgramTest::PickPopup(QAbstractItemView *list, int row, const char *popupName) {
  auto *popup = Find<QMenu>(popupName);
  const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
  QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
  // A right-click on a real window also brings the context-menu event; a synthetic click does not.
  QContextMenuEvent request(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list->viewport(), &request);
  ASSERT_TRUE(WaitUntil([popup] { return popup->isVisible(); }));
  QTest::mouseClick(popup, Qt::LeftButton, {},
                    popup->actionGeometry(popup->actions().front()).center());
}

void ProgramTest::DoubleClickDestination(const QString &rowText) {
  TDirectoryListBox *list = Destinations();
  for (int row = 0; row < list->count(); ++row) {
    if (list->item(row)->text() == rowText) {
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                         list->visualItemRect(list->item(row)).center());
      return;
    }
  }
  ADD_FAILURE() << "no destination row " << rowText.toStdString();
}

bool ProgramTest::DropOnList(const QMimeData &data) {
  QWidget *target = List()->viewport();
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(target, &drop);
  return true;
}
