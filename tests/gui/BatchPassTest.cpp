// The batch pass end to end: real archives in the test's folder, the engine, the messages a
// person reads and the files that land on disk.
#include <gmock/gmock.h>

#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <thread>

#include "EncryptedZip.h"
#include "ProgramFixture.h"
#include "UnZip32.h"
#include "ZipBuilder.h"

namespace {

// Good stands for a real zip with two entries, Damaged for a short text that merely carries a
// zip's file name.
enum class Kind { Good, Damaged };

struct Archive {
  const char *name;
  Kind kind;
};

// The expected texts are built by walking failed from front to back, so it must be given in sorted
// order whatever the order of archives: z, x, y are chosen and x, y, z are expected.
struct BatchCase {
  const char *name;
  std::vector<Archive> archives;  // chosen in this order; the list shows them sorted
  int extracted;
  std::vector<const char *> failed;  // in list order
};

class BatchPass : public ProgramTest, public testing::WithParamInterface<BatchCase> {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    archives_ = root_ + "/archives";
    ASSERT_TRUE(QDir().mkpath(archives_));
  }

  // A good archive holds one file named after it, in a folder, plus a top-level file.
  QString MakeArchive(const QString &name, Kind kind) {
    const QString path = archives_ + '/' + name;
    // The base name keeps archives apart in the one destination: a.zip yields a/inside.txt and
    // a.txt, b.zip yields b/inside.txt and b.txt. The content of inside.txt is the archive's full
    // name, so a file that came from the wrong archive is noticed.
    if (kind == Kind::Good) {
      MakeZip(path, {{QFileInfo(name).completeBaseName() + "/inside.txt", name.toUtf8()},
                     {QFileInfo(name).completeBaseName() + ".txt", "top"}});
    } else {
      WriteFile(path, "This is not a zip archive, only a file with its name.");
    }
    return path;
  }

  QString archives_;
};

TEST_P(BatchPass, ReportsTheCountAndTheArchivesNotUnzipped) {
  const BatchCase &batch = GetParam();
  QStringList names;
  for (const Archive &archive : batch.archives) {
    MakeArchive(QString::fromUtf8(archive.name), archive.kind);
    names << QString::fromUtf8(archive.name);
  }
  // An empty list of names would stand for a cancelled file dialog; the empty batch is meant to
  // start without the dialog having been used at all.
  if (!names.isEmpty()) ChooseFiles(archives_, names);

  QString details;
  const QStringList texts = RunBatch(&details);

  ASSERT_FALSE(texts.isEmpty());
  EXPECT_EQ(texts[0], QString("%1 of %2 files were unzipped sucessfully.")
                          .arg(batch.extracted)
                          .arg(batch.archives.size()));
  // A batch without failures shows the count and nothing more. With failures a second message
  // follows, whose paths are separated by CR LF, while its details use a bare LF between archives.
  if (batch.failed.empty()) {
    EXPECT_EQ(texts.size(), 1);
  } else {
    QString expected = "The following files were not unzipped.";
    QStringList expectedDetails;
    for (const char *name : batch.failed) {
      expected += "\r\n" + archives_ + '/' + QString::fromUtf8(name);
      expectedDetails << archives_ + '/' + QString::fromUtf8(name) +
                             ": Nothing was extracted: not a zip archive (no zip end record was "
                             "found).";
    }
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[1], expected);
    EXPECT_EQ(details, expectedDetails.join('\n'));
  }
  // What the good archives hold is on disk under the destination.
  for (const Archive &archive : batch.archives) {
    const QString base = QFileInfo(QString::fromUtf8(archive.name)).completeBaseName();
    // The comparison works both ways: the file must be there for a good archive and must be absent
    // for a damaged one.
    EXPECT_EQ(QFileInfo::exists(destination_ + '/' + base + "/inside.txt"),
              archive.kind == Kind::Good)
        << archive.name;
    if (archive.kind == Kind::Good) {
      EXPECT_EQ(ReadFile(destination_ + '/' + base + "/inside.txt"), QByteArray(archive.name));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Batches, BatchPass,
    testing::Values(
        BatchCase{"Empty", {}, 0, {}},
        BatchCase{"AllGood", {{"a.zip", Kind::Good}, {"b.zip", Kind::Good}}, 2, {}},
        BatchCase{"SecondOfThreeDamaged",
                  {{"c.zip", Kind::Good}, {"b.zip", Kind::Damaged}, {"a.zip", Kind::Good}},
                  2,
                  {"b.zip"}},
        BatchCase{"AllDamaged",
                  {{"z.zip", Kind::Damaged}, {"x.zip", Kind::Damaged}, {"y.zip", Kind::Damaged}},
                  0,
                  {"x.zip", "y.zip", "z.zip"}},
        BatchCase{"SpacesAndNonAsciiLetters",
                  {{"Grüße aus Köln.zip", Kind::Good}, {"ñandú día.zip", Kind::Damaged}},
                  1,
                  {"ñandú día.zip"}}),
    [](const auto &row) { return std::string(row.param.name); });

// The archive list has to survive the first batch, as nothing is chosen again before the second.
// destination_ keeps naming the first folder, so the second run's files are looked for below its
// "second" subfolder.
TEST_F(BatchPass, OkAgainRunsTheSameBatchIntoTheDestinationOfThatMoment) {
  MakeArchive("a.zip", Kind::Good);
  ChooseFiles(archives_, {"a.zip"});
  ASSERT_TRUE(QDir().mkdir(destination_ + "/second"));
  Destinations()->Update();
  EXPECT_EQ(RunBatch(), QStringList{"1 of 1 files were unzipped sucessfully."});
  DoubleClickDestination("second");
  EXPECT_EQ(RunBatch(), QStringList{"1 of 1 files were unzipped sucessfully."});
  EXPECT_TRUE(QFileInfo::exists(destination_ + "/a/inside.txt"));
  EXPECT_TRUE(QFileInfo::exists(destination_ + "/second/a/inside.txt"));
}

TEST_F(BatchPass, AnEncryptedArchiveIsNotUnzippedAndNoPasswordIsAskedFor) {
  ziptest::writeEncryptedZip((archives_ + "/locked.zip").toStdString(),
                             {{"secret.txt", "hidden", ziptest::Encryption::Traditional}},
                             "pass word", "wrong");
  ChooseFiles(archives_, {"locked.zip"});

  QString details;
  EXPECT_EQ(RunBatch(&details), (QStringList{"0 of 1 files were unzipped sucessfully.",
                                             "The following files were not unzipped.\r\n" +
                                                 archives_ + "/locked.zip"}));
  EXPECT_EQ(details, archives_ +
                         "/locked.zip: Nothing was extracted (0 of 1 entries extracted); these "
                         "entries failed:\n    secret.txt: the entry is encrypted and needs a "
                         "password; none was given");
  // This fails only if the file exists and also holds the plain text. The check on its own would
  // accept a file with other content; the texts above are what establish that the entry failed.
  EXPECT_FALSE(QFileInfo::exists(destination_ + "/secret.txt") &&
               ReadFile(destination_ + "/secret.txt") == "hidden");
}

TEST_F(BatchPass, ManyFailuresKeepTheBoxOnTheScreenWithItsDetailsShown) {
  // A thousand archives come from the command line; the file dialog would take half a minute.
  QList<QByteArray> paths;
  for (int i = 0; i < 1000; ++i) {
    const QString name = QString("archive-%1.zip").arg(i, 4, 10, QChar('0'));
    // Three of every ten archives are damaged, numbers 0000, 0001, 0002, 0010 and so on, which
    // makes the 300 failures that the expectations below count with.
    if (i % 10 < 3)
      MakeArchive(name, Kind::Damaged);
    else
      MakeZip(archives_ + '/' + name, {{name + ".txt", "x"}});
    paths << QFile::encodeName(archives_ + '/' + name);
  }
  window_->AddArchivesFromCommandLine(paths);

  QRect shown, withDetails, widened;
  QString text, informative, details;
  ModalScript script;
  // Return dismisses the first box, the one with the count. The second step gets the box with the
  // failures and takes its measurements before Esc closes it.
  script.then([](QWidget *box) { QTest::keyClick(box, Qt::Key_Return); }).then([&](QWidget *box) {
    auto *message = qobject_cast<QMessageBox *>(box);
    shown = box->frameGeometry();
    text = MessageText(box);
    informative = message->informativeText();
    ClickButton(box, "Show Details...");
    auto *pane = box->findChild<QTextEdit *>();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(WaitUntil([pane] { return pane->isVisible(); }));
    // Waiting runs the event loop, so the box can settle at its new size before its frame is
    // measured. The same goes for the wait after the resize.
    QTest::qWait(50);
    withDetails = box->frameGeometry();
    details = pane->toPlainText();
    // The user drags the box wider to read long lines.
    box->resize(box->width() + 60, box->height());
    QTest::qWait(50);
    widened = box->frameGeometry();
    QTest::keyClick(box, Qt::Key_Escape);
  });
  Click("btOK");
  ASSERT_TRUE(script.finished());
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(shown)) << shown.height() << " " << screen.height();
  EXPECT_TRUE(screen.contains(withDetails)) << withDetails.height() << " " << screen.height();
  // The 60 pixels must be kept unless the screen is too narrow for them: a box 500 wide has to
  // become 560, or as wide as the screen if that is less. A box held at a fixed width would fail
  // here.
  EXPECT_EQ(widened.width(), std::min(withDetails.width() + 60, screen.width()));
  // U+200B is the zero width space. It can't be seen in a box, but a path containing it would no
  // longer equal the file's real path.
  EXPECT_FALSE(text.contains(QChar(0x200B)));
  const QStringList lines = text.split("\r\n");
  ASSERT_GT(lines.size(), 2);
  // The heading and all 300 paths would make 301 lines, so fewer than that means the list was cut
  // short. The first line is the heading and the last the "more" line, which leaves size minus 2
  // paths: with 22 lines, 20 paths are shown and the last line must say 280.
  EXPECT_LT(lines.size(), 301);
  EXPECT_EQ(lines[1], archives_ + "/archive-0000.zip");
  EXPECT_EQ(lines.back(),
            QString("... and %1 more (see the details)").arg(300 - (lines.size() - 2)));
  EXPECT_EQ(informative, "The file is not a zip archive, or the archive is truncated or damaged.");
  EXPECT_EQ(details.split('\n').size(), 300);
  EXPECT_TRUE(details.startsWith(archives_ + "/archive-0000.zip: Nothing was extracted"));
}

// ---- A long archive: the window lives on, Cancel and the close box stop the batch ----

// The real engine, with every progress report inside "large.bin" held until the program answers
// it with a cancel (or ten seconds pass), and the decoding kept on the engine's calling thread
// where the report is held: the batch stays inside that entry for as long as the test needs.
struct HeldProgress {
  // Holds a copy of the program's own callbacks and context. Its address is handed to the engine
  // as the context, which is how the two functions below find their way back to the program.
  UZ_EXTENSION program;
};

// Asks the program again every 10 ms, at most 1000 times, so a cancel given during the hold is
// picked up by the next question. The program sees the same figures each time.
int32_t HoldInsideLargeEntry(void *context, uint64_t done, uint64_t total, const char *entry) {
  const UZ_EXTENSION &program = static_cast<HeldProgress *>(context)->program;
  for (int wait = 0; wait < 1000; ++wait) {
    const int32_t answer = program.Progress(program.Context, done, total, entry);
    // Any nonzero answer goes back to the engine at once. Reports for other entries and those with
    // no bytes done yet pass straight through, so the hold begins when part of large.bin has been
    // processed.
    if (answer != 0 || done == 0 || std::string(entry) != "large.bin") return answer;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The time ran out without a cancel: the engine is told to go on, so the test ends with failed
  // expectations and does not hang.
  return 0;
}

// Passes the result on unchanged. It is needed because the engine now holds a HeldProgress as
// context, which the program's own function could not use.
void ForwardEntryResult(void *context, const char *entry, int32_t result, const char *reason) {
  const UZ_EXTENSION &program = static_cast<HeldProgress *>(context)->program;
  program.EntryResult(program.Context, entry, result, reason);
}

// Has the signature of the engine's entry point so that setEngine can take it. The options are
// copied first, which leaves the caller's thread setting as it was.
int32_t HeldEngine(int32_t includeCount, char **includes, int32_t excludeCount, char **excludes,
                   LPDCL options, LPUSERFUNCTIONS callbacks, const UZ_EXTENSION *extension) {
  DCL onCallingThread = *options;
  onCallingThread.Threads = 1;
  // Without both callbacks there is nothing to hold or to forward, so the call goes through with
  // just the thread count changed.
  if (!extension || !extension->Progress || !extension->EntryResult)
    return Wiz_SingleEntryUnzipEx(includeCount, includes, excludeCount, excludes, &onCallingThread,
                                  callbacks, extension);
  // It lives on this stack frame, which is enough as long as the callbacks are called before the
  // engine returns.
  HeldProgress held{*extension};
  UZ_EXTENSION wrapped{sizeof(UZ_EXTENSION), &held, HoldInsideLargeEntry, ForwardEntryResult};
  return Wiz_SingleEntryUnzipEx(includeCount, includes, excludeCount, excludes, &onCallingThread,
                                callbacks, &wrapped);
}

// What a person sees in the progress window, read while the batch runs.
struct ProgressSeen {
  // The order of the fields matters: the watching timer fills them by position, first the three
  // label texts, then whether the bar and the button are visible.
  QString archive, entry, figures;
  bool barShown = false, cancelShown = false;
};

// The batch is cancelled in the middle of its second archive. That gives one archive finished
// before, one cut off inside an entry and one not yet started, and each must be reported
// differently.
class LongBatch : public BatchPass {
 protected:
  void SetUp() override {
    BatchPass::SetUp();
    MakeArchive("a.zip", Kind::Good);
    // The entry is 12 MiB of incompressible bytes. The small entries around it tell the two sides
    // of the cancel apart: first.txt must be kept and after.txt must not appear.
    ziptest::EntrySpec large = ziptest::fileEntry("large.bin", ziptest::noise(12u << 20, 3));
    WriteFile(archives_ + "/b.zip", QByteArray::fromStdString(ziptest::buildZip(
                                        {ziptest::fileEntry("first.txt", "first\n"), large,
                                         ziptest::fileEntry("after.txt", "after\n")})));
    MakeArchive("c.zip", Kind::Good);
    ChooseFiles(archives_, {"a.zip", "b.zip", "c.zip"});
    // Both settings have to be made before the batch starts. With a delay of zero the progress
    // window does not wait before it shows itself.
    window_->setEngine(HeldEngine);
    window_->setProgressDelay(std::chrono::milliseconds(0));
  }

  // Watches the progress window from a timer, as the event loop runs it, and acts once the
  // window shows "large.bin" of b.zip being written.
  void WhileLargeEntryIsWritten(std::function<void(QWidget *progress)> act) {
    watch_.setInterval(20);
    QObject::connect(&watch_, &QTimer::timeout, [this, act] {
      ++ticks_;
      for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() != "BatchProgress" || !top->isVisible() || acted_) continue;
        ProgressSeen now{top->findChild<QLabel *>("lbArchive")->text(),
                         top->findChild<QLabel *>("lbEntry")->text(),
                         top->findChild<QLabel *>("lbFigures")->text(),
                         top->findChild<QProgressBar *>("pbBatch")->isVisible(),
                         top->findChild<QPushButton *>("btCancel")->isVisible()};
        if (now.archive.endsWith("b.zip") && now.entry == "large.bin") {
          seen_ = now;
          // ticks_ has already been raised for this tick, so a value of 1 would mean that the very
          // first tick found the entry.
          ticksBefore_ = ticks_;
          // Set before act is called, since act may run events and so let the timer fire again
          // while it is still busy.
          acted_ = true;
          act(top);
        }
      }
    });
    watch_.start();
  }

  // Hidden files are listed too, so a leftover temporary file with a leading dot would show up.
  // The list is compared as a whole: two names from a.zip and one from b.zip, with nothing else
  // beside them.
  void ExpectOnDiskAfterTheCancel() {
    EXPECT_TRUE(QFileInfo::exists(destination_ + "/a/inside.txt"));
    EXPECT_EQ(ReadFile(destination_ + "/first.txt"), "first\n");
    EXPECT_FALSE(QFileInfo::exists(destination_ + "/large.bin"));
    EXPECT_FALSE(QFileInfo::exists(destination_ + "/after.txt"));
    EXPECT_FALSE(QFileInfo::exists(destination_ + "/c"));
    EXPECT_EQ(QDir(destination_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"a", "a.txt", "first.txt"}))
        << "a partial or temporary file was left";
  }

  QTimer watch_;
  int ticks_ = 0, ticksBefore_ = 0;
  bool acted_ = false;
  ProgressSeen seen_;
};

TEST_F(LongBatch, TheWindowLivesOnAndCancelStopsInsideTheEntry) {
  WhileLargeEntryIsWritten(
      [](QWidget *progress) { ClickButton(progress, QStringLiteral("Cancel")); });
  QString details;
  const QStringList texts = RunBatch(&details);

  ASSERT_TRUE(acted_) << "the progress window never showed the large entry";
  // The event loop ran while the archive was being extracted.
  EXPECT_GT(ticksBefore_, 1);
  EXPECT_EQ(seen_.archive, "Unzipping archive 2 of 3: b.zip");
  EXPECT_TRUE(seen_.barShown);
  EXPECT_TRUE(seen_.cancelShown);
  EXPECT_THAT(seen_.figures.toStdString(), testing::HasSubstr("elapsed"));
  // Although first.txt was extracted and stays, b.zip is not counted as unzipped. Both it and the
  // archive that was never reached are listed as failures.
  EXPECT_EQ(texts, (QStringList{"1 of 3 files were unzipped sucessfully.",
                                "The following files were not unzipped.\r\n" + archives_ +
                                    "/b.zip\r\n" + archives_ + "/c.zip"}));
  EXPECT_EQ(details, "The batch was cancelled during archive 2 of 3.\n\n" + archives_ +
                         "/b.zip: Cancelled while \"large.bin\" was being written (it was not "
                         "kept); 1 of 3 entries extracted.\n" +
                         archives_ + "/c.zip: Not reached: the batch was cancelled.");
  ExpectOnDiskAfterTheCancel();
}

TEST_F(LongBatch, ClosingTheWindowCancelsAndClosesOnceTheEngineHasReturned) {
  WhileLargeEntryIsWritten([this](QWidget *) { window_->close(); });
  // The script has no steps, so a box that appears after all ends up in unexpected(). The batch is
  // started with a plain click because no message texts are to be collected.
  ModalScript script;  // no message may follow
  Click("btOK");

  ASSERT_TRUE(acted_) << "the progress window never showed the large entry";
  EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join('\n').toStdString();
  EXPECT_FALSE(window_->isVisible());
  ExpectOnDiskAfterTheCancel();
}

TEST_F(LongBatch, TheMainWindowTakesNoCommandWhileTheBatchRuns) {
  WhileLargeEntryIsWritten([this](QWidget *progress) {
    // A second OK and an edit of the list are refused; then the batch is cancelled.
    Click("btOK");
    // If these inputs were taken, the expectations at the end would show it: the list would no
    // longer hold three rows, or the main window's Cancel would have closed it. The progress
    // window's button comes last because it ends the batch.
    List()->selectAll();
    QTest::keyClick(List(), Qt::Key_Delete);
    QTest::mouseClick(Find<QPushButton>("btCancel"), Qt::LeftButton);
    ClickButton(progress, QStringLiteral("Cancel"));
  });
  const QStringList texts = RunBatch();
  ASSERT_TRUE(acted_);
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_EQ(texts[0], "1 of 3 files were unzipped sucessfully.");
  EXPECT_EQ(ListedPaths().size(), 3);
  EXPECT_TRUE(window_->isVisible());
}

// ---- Reasons that say what happened ----

struct ReasonRow {
  // The bytes come from a function called when the file is written. The reason is a std::string
  // because one row puts a computed byte offset into its text.
  const char *archive;
  std::function<QByteArray()> bytes;
  std::string reason;
};

TEST_F(BatchPass, TheDetailsSayWhatHappenedToEachArchive) {
  using ziptest::fileEntry;
  // The entries are captured by value, as the returned function is called long after this
  // parameter is gone.
  const auto zip = [](std::vector<ziptest::EntrySpec> entries) {
    return [entries] { return QByteArray::fromStdString(ziptest::buildZip(entries)); };
  };
  ziptest::EntrySpec damaged = fileEntry("bad/b.txt", "b\n", ziptest::kDeflated);
  // Flipping the lowest bit makes the stored CRC wrong while the deflated data stays intact, so
  // the entry decompresses and then fails at the checksum alone.
  damaged.crc = ziptest::crc32Of(damaged.content) ^ 1u;
  ziptest::EntrySpec locked = fileEntry("locked/secret.txt", "secret\n");
  locked.flags |= ziptest::kFlagEncrypted;
  // Two rows cut this archive. At seven tenths of its length nothing is expected to be
  // recoverable; at its first central record, marked by "PK\x01\x02", both local records are still
  // complete. That offset is also the length of the cut file, and so the byte at which the reason
  // says it breaks off.
  const std::string whole = ziptest::buildZip(
      {fileEntry("t.txt", ziptest::sampleText(5000), ziptest::kDeflated), fileEntry("u.txt", "u")});
  const std::vector<ReasonRow> rows = {
      {"damaged-entry.zip",
       zip({fileEntry("good/a.txt", "a\n"), damaged, fileEntry("good/c.txt", "c")}),
       "Partly extracted (2 of 3 entries extracted); these entries failed:\n"
       "    bad/b.txt: the data is damaged: its CRC-32 does not match"},
      {"folder-in-the-way.zip", zip({fileEntry("clash/x.txt", "x"), fileEntry("y.txt", "y")}),
       "Partly extracted (1 of 2 entries extracted); these entries failed:\n"
       "    clash/x.txt: a folder of the same name is in the way: 'clash/x.txt' was not written"},
      {"file-in-the-way.zip", zip({fileEntry("plain/inner.txt", "i")}),
       "Nothing was extracted (0 of 1 entries extracted); these entries failed:\n"
       "    plain/inner.txt: 'plain/' is a file, not a folder"},
      {"encrypted.zip", zip({locked}),
       "Nothing was extracted (0 of 1 entries extracted); these entries failed:\n"
       "    locked/secret.txt: the entry is encrypted and needs a password; none was given"},
      {"not-a-zip.zip", [] { return QByteArray(4000, 'x'); },
       "Nothing was extracted: not a zip archive (no zip end record was found)."},
      {"truncated.zip",
       [whole] { return QByteArray::fromStdString(whole.substr(0, whole.size() * 7 / 10)); },
       "Nothing was extracted: the archive is truncated or damaged (its central directory is "
       "missing)."},
      {"cut-after-its-entries.zip",
       [whole] { return QByteArray::fromStdString(whole.substr(0, whole.find("PK\x01\x02"))); },
       "Recovered from a damaged archive (2 entries extracted): the archive is truncated or "
       "damaged (its central directory is missing); 2 entries were recovered from their local "
       "headers; the archive breaks off at byte " +
           std::to_string(whole.find("PK\x01\x02")) + "."},
  };
  QStringList names, expected;
  for (const ReasonRow &row : rows) {
    WriteFile(archives_ + '/' + row.archive, row.bytes());
    names << row.archive;
    expected << archives_ + '/' + row.archive + ": " + QString::fromStdString(row.reason);
  }
  // The obstacles must exist before the batch: a folder where clash/x.txt should be written as a
  // file, and a file where the folder plain/ is needed.
  ASSERT_TRUE(QDir().mkpath(destination_ + "/clash/x.txt"));
  WriteFile(destination_ + "/plain", "a file where a folder would go");
  ChooseFiles(archives_, names);

  QString details;
  const QStringList texts = RunBatch(&details);
  ASSERT_EQ(texts.size(), 2);
  // Partly extracted and recovered archives count as not unzipped too, even though some of their
  // files are written.
  EXPECT_EQ(texts[0], "0 of 7 files were unzipped sucessfully.");
  expected.sort();  // the list, and so the batch, is sorted
  // Splitting at a line break followed by a slash gives one item per archive, because the paths
  // are absolute while the continuation lines of a reason begin with spaces. A mismatch then
  // points to the archive concerned.
  EXPECT_EQ(details.split("\n/"), expected.join("\n").split("\n/"));
  // This entry comes after the damaged one in its archive, so extraction must have carried on past
  // the failure.
  EXPECT_EQ(ReadFile(destination_ + "/good/c.txt"), "c");
  // No folder stays that was made only for entries that were not extracted.
  EXPECT_FALSE(QFileInfo::exists(destination_ + "/bad"));
  EXPECT_FALSE(QFileInfo::exists(destination_ + "/locked"));
}

}  // namespace
