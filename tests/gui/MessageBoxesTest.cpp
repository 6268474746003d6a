// The information message and the default error box as a person meets them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "DefaultErrorBox.h"
#include "InformationMessage.h"
#include "ModalScript.h"

namespace {

struct SeenBox {
  QString caption, text, details;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  QRect geometry;
  int labelWidth = 0;
};

SeenBox Look(QWidget *modal) {
  SeenBox seen;
  auto *box = qobject_cast<QMessageBox *>(modal);
  if (!box) return seen;
  seen.caption = box->windowTitle();
  seen.text = MessageText(box);
  seen.details = box->detailedText();
  seen.icon = box->icon();
  for (QAbstractButton *button : box->buttons()) seen.buttons << button->text().remove(u'&');
  seen.geometry = box->frameGeometry();
  if (auto *label = box->findChild<QLabel *>("qt_msgbox_label")) seen.labelWidth = label->width();
  return seen;
}

// Dismissing the box: the way a person does it.
struct Dismissal {
  const char *name;
  std::function<void(QWidget *)> press;
};

class InformationMessageDismissal : public testing::TestWithParam<Dismissal> {};

TEST_P(InformationMessageDismissal, ShowsCaptionIconAndOneOkButtonAndCloses) {
  SeenBox seen;
  ModalScript script;
  script.then([&](QWidget *box) {
    seen = Look(box);
    GetParam().press(box);
  });
  ShowInformation(QStringLiteral("3 of 3 files were unzipped sucessfully."));
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(seen.caption, "Information");
  EXPECT_EQ(seen.icon, QMessageBox::Information);
  EXPECT_EQ(seen.text, "3 of 3 files were unzipped sucessfully.");
  EXPECT_EQ(seen.buttons, QStringList{"OK"});
  const QPoint screenCentre = QApplication::primaryScreen()->availableGeometry().center();
  EXPECT_LE((seen.geometry.center() - screenCentre).manhattanLength(), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, InformationMessageDismissal,
    testing::Values(Dismissal{"Enter", [](QWidget *box) { QTest::keyClick(box, Qt::Key_Return); }},
                    Dismissal{"Esc", [](QWidget *box) { QTest::keyClick(box, Qt::Key_Escape); }},
                    Dismissal{"Click", [](QWidget *box) { ClickButton(box, "&OK"); }}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(InformationMessage, WrapsALongTextToAtMostHalfTheScreen) {
  SeenBox seen;
  ModalScript script;
  script.then([&](QWidget *box) {
    seen = Look(box);
    QTest::keyClick(box, Qt::Key_Return);
  });
  const QString longPath = QStringLiteral("/home/somebody/") + QString(300, u'x') + "/archive.zip";
  ShowInformation(longPath);
  EXPECT_EQ(seen.text, longPath);
  EXPECT_GT(seen.labelWidth, 0);
  EXPECT_LE(seen.labelWidth, QApplication::primaryScreen()->availableGeometry().width() / 2);
}

TEST(InformationMessage, KeepsDetailsBehindTheDetailsButton) {
  SeenBox seen;
  ModalScript script;
  script.then([&](QWidget *box) {
    seen = Look(box);
    QTest::keyClick(box, Qt::Key_Escape);
  });
  ShowInformation(QStringLiteral("Short text"), QStringLiteral("/a.zip: reason"));
  EXPECT_EQ(seen.text, "Short text");
  EXPECT_EQ(seen.details, "/a.zip: reason");
  EXPECT_TRUE(seen.buttons.contains("OK")) << seen.buttons.join(",").toStdString();
  EXPECT_TRUE(seen.buttons.contains("Show Details..."));
}

// The error box adds a full stop to a message whose last character sorts after ".".
struct FullStopCase {
  const char *name;
  const char *message;
  const char *shown;
};

class ErrorBoxText : public testing::TestWithParam<FullStopCase> {};

TEST_P(ErrorBoxText, ShowsTheMessageWithTheFullStopRule) {
  SeenBox seen;
  ModalScript script;
  script.then([&](QWidget *box) {
    seen = Look(box);
    QTest::keyClick(box, Qt::Key_Return);
  });
  ShowErrorBox(QString::fromUtf8(GetParam().message));
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(seen.caption, "Widget Tests");
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, QStringList{"OK"});
  EXPECT_EQ(seen.text, QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Messages, ErrorBoxText,
                         testing::Values(FullStopCase{"Letter", "Disk not ready",
                                                      "Disk not ready."},
                                         FullStopCase{"Digit", "I/O error 3", "I/O error 3."},
                                         FullStopCase{"Colon", "Cannot open:", "Cannot open:."},
                                         FullStopCase{"FullStopAlready", "Done.", "Done."},
                                         FullStopCase{"ExclamationSortsBefore", "Stop!", "Stop!"},
                                         FullStopCase{"ParenthesisSortsBefore", "(none)", "(none)"},
                                         FullStopCase{"NonAsciiLetter",
                                                      "Fehler beim \xc3\x96"
                                                      "ffnen",
                                                      "Fehler beim \xc3\x96"
                                                      "ffnen."},
                                         FullStopCase{"Empty", "", ""}),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace
