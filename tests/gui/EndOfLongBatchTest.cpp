// The end of a long batch: a desktop notification while the window is in the background, sent to
// a stand-in notification service on the test process's own session bus, and a Show Files button in
// the count message that opens the destination.
#include <QDBusConnection>
#include <QMessageBox>
#include <QUrl>
#include <QVariantMap>
#include <optional>

#include "ProgramFixture.h"
#include "SkipUnderCi.h"
#include "forms/DesktopNotice.h"

namespace {

// Takes the notifications a desktop would show and keeps their texts.
class NotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  QStringList shown;  // "summary: body"

 public slots:
  // D-Bus calls reach a slot by its name and argument types, so the unused parameters must stay,
  // in this order, for a call to be delivered.
  uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
              const QStringList &, const QVariantMap &, int) {
    shown << summary + ": " + body;
    // Counted after the append, so the first id is 1. Zero is no valid id in the notification
    // protocol.
    return static_cast<uint>(shown.size());
  }
};

// The first two flags set the scene and the last two are expected. A notice needs both a long
// batch and the background; the button needs only a long batch.
struct EndCase {
  const char *name;
  bool longBatch;
  bool inBackground;
  bool notified;
  bool showFilesOffered;
};

class EndOfLongBatch : public ProgramTest, public testing::WithParamInterface<EndCase> {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) SKIP_OR_FAIL_UNDER_CI("no dbus-daemon to run a private session bus");
    // A named connection apart from QDBusConnection::sessionBus(), so TearDown can close it
    // without touching the shared one.
    service_.emplace(QDBusConnection::connectToBus(QString::fromLatin1(address),
                                                   QStringLiteral("notification-service")));
    // The object is registered before the service name, so whoever finds the name also finds the
    // object behind it.
    ASSERT_TRUE(service_->registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                         &notifications_, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service_->registerService(QStringLiteral("org.freedesktop.Notifications")));
  }

  void TearDown() override {
    // service_ is still empty when SetUp stopped for want of a bus address.
    if (service_) QDBusConnection::disconnectFromBus(service_->name());
    ProgramTest::TearDown();
  }

  std::optional<QDBusConnection> service_;
  NotificationService notifications_;
};

TEST_P(EndOfLongBatch, NotifiesInTheBackgroundAndOffersTheFiles) {
  const QString archives = root_ + "/archives";
  MakeZip(archives + "/a.zip", {{"a.txt", "a"}});
  window_->AddArchivesFromCommandLine({QFile::encodeName(archives + "/a.zip")});
  // With zero any batch counts as long, and with an hour this one never does, so no row has to
  // wait.
  window_->setLongBatchThreshold(GetParam().longBatch ? std::chrono::milliseconds(0)
                                                      : std::chrono::hours(1));
  std::optional<QUrl> opened;
  // Takes the place of opening a real folder. opened stays empty unless the window calls it.
  window_->setFolderOpener([&opened](const QUrl &folder) { opened = folder; });
  QWidget elsewhere;
  if (GetParam().inBackground) {
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    // Activation changes through events, so the batch must not start until the window has really
    // lost it.
    ASSERT_TRUE(WaitUntil([this] { return !window_->isActiveWindow(); }));
  }

  QString text;
  QStringList buttons;
  ModalScript script;
  // Runs while the count message is open. Mnemonic marks are removed, so "&OK" would compare as
  // "OK".
  script.then([&](QWidget *box) {
    text = MessageText(box);
    for (QAbstractButton *button : qobject_cast<QMessageBox *>(box)->buttons())
      buttons << button->text().remove(u'&');
    ClickButton(box, GetParam().showFilesOffered ? "Show Files" : "OK");
  });
  Click("btOK");
  ASSERT_TRUE(script.finished());

  EXPECT_EQ(text, "1 of 1 files were unzipped sucessfully.");
  EXPECT_EQ(buttons.contains("Show Files"), GetParam().showFilesOffered)
      << buttons.join(u',').toStdString();
  // Also checks that OK opens nothing: opened must then still be empty.
  EXPECT_EQ(opened, GetParam().showFilesOffered ? std::optional(QUrl::fromLocalFile(archives))
                                                : std::nullopt);
  // A last notice of the test's own: once it has arrived, any the batch sent has too.
  NotifyDesktop("Test", "done");
  ASSERT_TRUE(WaitUntil([this] { return notifications_.shown.endsWith("Test: done"); }));
  const QStringList expected =
      GetParam().notified
          ? QStringList{"Unzipping finished: 1 of 1 files were unzipped sucessfully.", "Test: done"}
          : QStringList{"Test: done"};
  // The whole list is compared, so for LongInFront a lone "Test: done" proves that no notice was
  // sent, without a timed wait.
  EXPECT_EQ(notifications_.shown, expected);
}

INSTANTIATE_TEST_SUITE_P(Ends, EndOfLongBatch,
                         testing::Values(EndCase{"LongInTheBackground", true, true, true, true},
                                         EndCase{"LongInFront", true, false, false, true},
                                         EndCase{"ShortInTheBackground", false, true, false,
                                                 false}),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace

#include "EndOfLongBatchTest.moc"
