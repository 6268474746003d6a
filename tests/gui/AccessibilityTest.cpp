// What a screen reader reads: every control a person can reach, every picture and progress bar
// of every window has a name, the "Unzip To" label names the destination list, and the About
// picture's text can be read as text.
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "InformationMessage.h"
#include "ProgramFixture.h"
#include "forms/BatchProgress.h"

namespace {

// The controls under window that a screen reader would announce without a name.
QStringList UnnamedControls(QWidget *window) {
  QStringList unnamed;
  std::function<void(QAccessibleInterface *, const QString &)> walk =
      [&](QAccessibleInterface *node, const QString &path) {
        for (int i = 0; i < node->childCount(); ++i) {
          QAccessibleInterface *child = node->child(i);
          if (!child) continue;
          const QString here =
              path + '/' + (child->object() ? child->object()->objectName() : QString::number(i));
          const QAccessible::State state = child->state();
          const bool announced = state.focusable || child->role() == QAccessible::ProgressBar ||
                                 child->role() == QAccessible::Graphic;
          if (!state.invisible && announced && child->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << here;
          walk(child, here);
        }
      };
  QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window);
  if (!root) return {"no accessible interface for " + window->objectName()};
  walk(root, window->objectName());
  return unnamed;
}

class Accessibility : public ProgramTest {
 protected:
  // Opens a modal window with open() and reads its unnamed controls before Esc closes it.
  QStringList UnnamedInModal(const std::function<void()> &open) {
    QStringList unnamed;
    ModalScript script;
    script.then([&unnamed](QWidget *modal) {
      unnamed = UnnamedControls(modal);
      QTest::keyClick(modal, Qt::Key_Escape);
    });
    open();
    EXPECT_TRUE(script.finished());
    return unnamed;
  }
};

TEST_F(Accessibility, NoWindowHasAnUnnamedControl) {
  MakeZip(root_ + "/a.zip", {{"a", "a"}});
  window_->AddArchivesFromCommandLine({QFile::encodeName(root_ + "/a.zip")});
  EXPECT_EQ(UnnamedControls(window_.get()), QStringList());
  EXPECT_EQ(UnnamedInModal([this] { PickMenu("Help1", "About1"); }), QStringList());
  EXPECT_EQ(UnnamedInModal([this] { PickPopup(Destinations(), 0, "pmUnzipto"); }), QStringList());
  EXPECT_EQ(UnnamedInModal([] { ShowInformation("Text", "Details", "More"); }), QStringList());
  BatchProgress progress(window_.get(), 1, std::chrono::milliseconds(0));
  progress.update(BatchStatus{});
  ASSERT_TRUE(progress.isVisible());
  EXPECT_EQ(UnnamedControls(&progress), QStringList());
}

TEST_F(Accessibility, ListsAndFieldsSayWhatTheyHold) {
  auto name = [](QWidget *widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
  };
  EXPECT_EQ(name(List()), "Archives to unzip");
  EXPECT_EQ(name(Destinations()), "Unzip To");
  // The rotated caption is the destination list's label.
  QAccessibleInterface *label = QAccessible::queryAccessibleInterface(Find<QLabel>("flbUnzipTo"));
  const auto labelled = label->relations(QAccessible::Labelled);
  ASSERT_EQ(labelled.size(), 1);
  EXPECT_EQ(labelled.front().first->object(), Destinations());

  QString field, pictureName, pictureText;
  ModalScript script;
  script
      .then([&](QWidget *modal) {
        field = name(modal->findChild<QLineEdit *>("edNewDirectory"));
        QTest::keyClick(modal, Qt::Key_Escape);
      })
      .then([&](QWidget *modal) {
        QAccessibleInterface *picture =
            QAccessible::queryAccessibleInterface(modal->findChild<QLabel *>("imQuennetSoftware"));
        pictureName = picture->text(QAccessible::Name);
        pictureText = picture->text(QAccessible::Description);
        QTest::keyClick(modal, Qt::Key_Escape);
      });
  PickPopup(Destinations(), 0, "pmUnzipto");
  PickMenu("Help1", "About1");
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(field, "New folder name");
  EXPECT_EQ(pictureName, "Quennet Orbisk");
  EXPECT_EQ(pictureText, "Quennet Orbisk. Unzip multiple files · version 1.0. Quennet Software");
}

}  // namespace
