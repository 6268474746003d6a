// Opened with archives, as a file manager opens it, the destination list starts beside the first
// of them.
#include "ProgramFixture.h"

namespace {

class OpenedWithFiles : public ProgramTest {};

TEST_F(OpenedWithFiles, StartsTheDestinationInTheFirstArchivesFolder) {
  MakeZip(root_ + "/first/a.zip", {{"a", "a"}});
  MakeZip(root_ + "/second/b.zip", {{"b", "b"}});
  window_->AddArchivesFromCommandLine(
      {QFile::encodeName(root_ + "/first/a.zip"), QFile::encodeName(root_ + "/second/b.zip")});
  EXPECT_EQ(Destinations()->Directory(), root_ + "/first");
  EXPECT_EQ(Destinations()->currentItem()->text(), "first");
}

TEST_F(OpenedWithFiles, WithoutAnArchiveTheDestinationStaysInTheWorkingFolder) {
  ModalScript script;
  script.then([](QWidget *box) { QTest::keyClick(box, Qt::Key_Return); });
  window_->AddArchivesFromCommandLine({QFile::encodeName(root_ + "/missing.zip")});
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(Destinations()->Directory(), destination_);
}

}  // namespace
