// Help > About: the picture, the address and the ways to close the dialog.
#include <QLabel>
#include <QPixmap>

#include "ProgramFixture.h"
#include "forms/fAboutQuennetSoftware.h"

namespace {

// The name ends up as the suffix of the test's name, so it has to be made of letters and digits.
// The functions capture nothing, which lets the lambdas below convert to a plain function pointer.
struct ClosingCase {
  const char *name;
  void (*close)(QDialog *);
};

class AboutDialog : public ProgramTest, public testing::WithParamInterface<ClosingCase> {};

// The readings are kept in locals because the checks run when the dialog is already gone. The
// values checked after the loop are those of the second run.
TEST_P(AboutDialog, OpensWithTheFocusOnOkAndEachWayJustClosesIt) {
  QString caption, focus, address;
  QSize picture, client;
  TfmAboutQuennetSoftware *whileShown = nullptr;
  // It starts as true so that a first run in which look never got to the mark fails as well.
  bool markedBefore = true;
  ModalScript script;
  auto look = [&](QWidget *modal) {
    auto *dialog = qobject_cast<QDialog *>(modal);
    ASSERT_TRUE(dialog);
    caption = dialog->windowTitle();
    focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "";
    // The global is read while the dialog is open, to be compared with the null it must hold once
    // PickMenu has returned.
    whileShown = fmAboutQuennetSoftware;
    client = dialog->size();
    picture = dialog->findChild<QLabel *>("imQuennetSoftware")->pixmap().size();
    address = dialog->findChild<QLabel *>("lbEmail")->text();
    // Each run must show a dialog made afresh: mark this one and look for the mark next time.
    markedBefore = dialog->property("seen").toBool();
    dialog->setProperty("seen", true);
    // This has to stay last, since everything above reads from the open dialog.
    GetParam().close(dialog);
  };
  script.then(look).then(look);

  for (int run = 0; run < 2; ++run) {
    PickMenu("Help1", "About1");
    EXPECT_EQ(fmAboutQuennetSoftware, nullptr);
    EXPECT_FALSE(markedBefore) << "run " << run;
  }
  EXPECT_TRUE(script.finished());
  EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join('\n').toStdString();
  EXPECT_EQ(caption, "About Quennet Orbisk");
  EXPECT_EQ(focus, "btOk");
  EXPECT_NE(whileShown, nullptr);
  EXPECT_EQ(client, QSize(386, 293));
  // This is the pixmap's own size, larger than the 386 by 293 dialog, so it does not depend on how
  // the label is laid out.
  EXPECT_EQ(picture, QSize(559, 421));
  EXPECT_TRUE(address.contains('@'));
  EXPECT_TRUE(window_->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, AboutDialog,
    testing::Values(ClosingCase{"OkButton",
                                [](QDialog *d) {
                                  QTest::mouseClick(d->findChild<QPushButton *>("btOk"),
                                                    Qt::LeftButton);
                                }},
                    ClosingCase{"CancelButton",
                                [](QDialog *d) {
                                  QTest::mouseClick(d->findChild<QPushButton *>("btCancel"),
                                                    Qt::LeftButton);
                                }},
                    ClosingCase{"Enter", [](QDialog *d) { QTest::keyClick(d, Qt::Key_Return); }},
                    ClosingCase{"Esc", [](QDialog *d) { QTest::keyClick(d, Qt::Key_Escape); }},
                    ClosingCase{"CloseBox", [](QDialog *d) { d->close(); }}),
    [](const auto &row) { return std::string(row.param.name); });

}  // namespace
