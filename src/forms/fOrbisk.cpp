#include "forms/fOrbisk.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <exception>
#include <future>
#include <system_error>

#include "Faults.h"
#include "InformationMessage.h"
#include "NativePath.h"
#include "TOpenDialog.h"
#include "batch/BatchReport.h"
#include "batch/DestinationCheck.h"
#include "batch/ZipFiles.h"
#include "forms/BatchProgress.h"
#include "forms/BatchQuestions.h"
#include "forms/DesktopNotice.h"
#include "forms/InputBlock.h"
#include "forms/WindowPlacement.h"
#include "forms/ZipFileDrop.h"
#include "forms/fAboutQuennetSoftware.h"
#include "forms/fAddNewDirectory.h"
#include "ui_fOrbisk.h"

TfmOrbisk *fmOrbisk = nullptr;

namespace {

// Creates one directory level; throws EOSError naming the path as it is shown and the system's
// reason.
void CreateDirectory(const QByteArray &path) {
  if (::mkdir(path.constData(), 0777) == 0) return;
  const int error = errno;
  throw EOSError(
      TfmOrbisk::tr("Cannot create the folder \"%1\": %2")
          .arg(DisplayPath(path), QString::fromStdString(std::generic_category().message(error)))
          .toStdString());
}

// The folder that holds path, an absolute path as the system's bytes.
QByteArray FolderOf(const QByteArray &path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash <= 0 ? QByteArray("/") : path.left(slash);
}

}  // namespace

TfmOrbisk::TfmOrbisk(QWidget *parent) : QMainWindow(parent), ui(std::make_unique<Ui::TfmOrbisk>()) {
  ui->setupUi(this);
  // The scroll area only carries the controls; the focus starts on the first of them.
  ui->ClientArea->setFocusPolicy(Qt::NoFocus);
  // The designed client area holds the controls; the window is sized to it, and a smaller window
  // scrolls them.
  resize(ui->Controls->width(), ui->Controls->height() + ui->MainMenu1->sizeHint().height());
  // The designed place on the screen (a stored layout keeps only a top-level window's size).
  move(356, 270);

  odlgGetFileList_ = new TOpenDialog(this);
  odlgGetFileList_->setObjectName("odlgGetFileList");
  odlgGetFileList_->setFilter(tr("Zip Files") + QStringLiteral("|*.zip;*.zip.001"));

  connect(ui->lbxFilesToUnzip, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
    ui->pmDelete->popup(ui->lbxFilesToUnzip->viewport()->mapToGlobal(at));
  });
  connect(ui->dlbxUnzipto, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
    ui->pmUnzipto->popup(ui->dlbxUnzipto->viewport()->mapToGlobal(at));
  });
  new ZipFileDrop(ui->lbxFilesToUnzip->viewport(),
                  [this](const QList<QByteArray> &paths) { AddArchives(paths); });
  AddKeyboardCommands();
}

void TfmOrbisk::AddKeyboardCommands() {
  // Delete acts on the archive list while it has the focus; the pop-up menu shows the key.
  ui->lbxFilesToUnzip->addAction(ui->Delete1);
  auto *chooseFiles = new QShortcut(QKeySequence::Open, this);
  connect(chooseFiles, &QShortcut::activated, ui->btChooseFiles, &QPushButton::click);
  // F10 opens the first menu, as on other desktops.
  auto *openMenu = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(openMenu, &QShortcut::activated, this,
          [this] { ui->MainMenu1->setActiveAction(ui->File1->menuAction()); });
}

TfmOrbisk::~TfmOrbisk() = default;

void TfmOrbisk::FillUserFunctions(USERFUNCTIONS &userFunctions) const {
  userFunctions.print = PrintCallback;
  userFunctions.sound = nullptr;
  userFunctions.replace = ReplaceCallback;
  userFunctions.password = PasswordCallback;
  userFunctions.message = MessageCallback;
  userFunctions.service = ServiceCallback;
}

void TfmOrbisk::FillOptions(DCL &options) const {
  options.ListOnly = 0;
  options.TestOnly = 0;
  options.JunkFolders = 0;
  options.OverwriteMode = 0;
  options.OnlyNewer = 0;
  options.KeepFileTimes = 0;
  options.Quiet = 0;
  options.Threads = 0;
  options.Reserved9 = 0;
  options.Reserved10 = 0;
  options.Reserved11 = 0;
  options.Reserved12 = 0;
  options.Reserved13 = 0;
  options.Reserved14 = 0;
  options.RestorePermissions = 1;
}

// Runs on a new thread, so that the event loop goes on meanwhile; the progress window reads the
// run's status and Cancel asks the run to stop.
template <typename Result, typename... Args>
Result TfmOrbisk::RunOffTheGuiThread(BatchRun &run, Result (BatchRun::*step)(Args...),
                                     Args... args) {
  BatchProgress progress(this, run.archiveCount(), progressDelay_);
  connect(&progress, &BatchProgress::cancelClicked, this, [&run] { run.cancel(); });
  InputBlock block(this);
  QEventLoop loop;
  std::packaged_task<Result(BatchRun &, Args...)> task(step);
  std::future<Result> result = task.get_future();
  std::unique_ptr<QThread> worker(QThread::create(std::move(task), std::ref(run), args...));
  connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
  // Ten updates a second, from what the engine last reported; the clock moves on its own.
  QTimer tick;
  tick.setInterval(100);
  connect(&tick, &QTimer::timeout, &progress, [&run, &progress] { progress.update(run.status()); });
  runningBatch_ = &run;
  worker->start();
  tick.start();
  loop.exec();
  worker->wait();
  runningBatch_ = nullptr;
  return result.get();
}

void TfmOrbisk::btOKClick() {
  const QByteArray destination = ui->dlbxUnzipto->NativeDirectory();
  const QList<QByteArray> batch = BatchPaths();
  // Nothing runs into a folder that cannot take it.
  if (!batch.isEmpty()) {
    if (const DestinationCheck check = CheckDestination(destination); !check.usable()) {
      ShowInformation(DescribeDestination(check, ui->dlbxUnzipto->Directory()));
      return;
    }
  }

  // The time the batch worked, without the time a question waited for its answer.
  QElapsedTimer stepTime;
  stepTime.start();
  BatchRun run(batch, destination, engine_);
  const BatchPreview preview = RunOffTheGuiThread(run, &BatchRun::listArchives);
  qint64 workedMs = stepTime.elapsed();
  if (!closeAfterBatch_ && !run.cancelRequested()) {
    USERFUNCTIONS userFunctions{};
    DCL dcl{};
    FillUserFunctions(userFunctions);
    FillOptions(dcl);
    switch (AskBeforeExtracting(preview, FreeBytes(destination))) {
      case BatchChoice::Cancel:
        return;
      case BatchChoice::KeepExisting:
        dcl.OverwriteMode = UZ_OVERWRITE_NEVER;
        break;
      case BatchChoice::Extract:
        break;
    }
    stepTime.restart();
    RunOffTheGuiThread(run, &BatchRun::extractArchives, dcl, userFunctions);
    workedMs += stepTime.elapsed();
  }
  if (closeAfterBatch_) {
    // The user closed the window during the batch: no report, just the close.
    closeAfterBatch_ = false;
    close();
    return;
  }
  ReportBatch(run.result(), destination, workedMs >= longBatch_.count());
}

QList<QByteArray> TfmOrbisk::BatchPaths() const {
  // The batch is what the list shows, top to bottom, as the paths the system gave.
  QList<QByteArray> batch;
  for (int row = 0; row < ui->lbxFilesToUnzip->count(); ++row) {
    batch << ui->lbxFilesToUnzip->item(row)->data(Qt::UserRole).toByteArray();
  }
  return batch;
}

void TfmOrbisk::ReportBatch(const BatchResult &result, const QByteArray &destination,
                            bool longBatch) {
  const BatchSummary summary = Summarize(result);
  const QString count = CountMessage(summary.extracted, summary.total);
  InformationAction showFiles;
  if (longBatch) {
    // The user may have turned to other work meanwhile.
    if (!isActiveWindow()) NotifyDesktop(tr("Unzipping finished"), count);
    QApplication::alert(this);
    showFiles = {tr("&Show Files"), [this, destination] {
                   openFolder_(QUrl::fromLocalFile(DisplayPath(destination)));
                 }};
  }
  ShowInformation(count, {}, KeptFilesNote(result.archives), showFiles);
  if (summary.failures.empty()) return;
  const QString cause = CauseOfFailures(result.archives, CheckDestination(destination));
  QStringList paths;
  for (const FailedArchive &failure : summary.failures) paths << failure.path;
  ShowInformation(FailureMessage(summary.failures, InformationLinesThatFit(paths, cause)),
                  FailureDetails(summary.failures, summary.preface), cause);
}

void TfmOrbisk::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  // The designed place, unless part of the window would be off the screen there (a small
  // screen or a large scale factor). A window manager tells the frame's size only after the
  // window is mapped, and the window moves when it does, so moves right after showing are
  // checked too.
  placementTime_.start();
  KeepOnScreen(*this);
}

void TfmOrbisk::moveEvent(QMoveEvent *event) {
  QMainWindow::moveEvent(event);
  if (placementTime_.isValid() && placementTime_.elapsed() < kFramePlacementMs) KeepOnScreen(*this);
}

void TfmOrbisk::closeEvent(QCloseEvent *event) {
  if (runningBatch_) {
    runningBatch_->cancel();
    closeAfterBatch_ = true;
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void TfmOrbisk::btCancelClick() {
  close();
}

void TfmOrbisk::btChooseFilesClick() {
  auto AddChosenFiles = [this] { AddArchives(odlgGetFileList_->NativeFiles()); };
  odlgGetFileList_->Execute();
  AddChosenFiles();
}

void TfmOrbisk::AddArchives(const QList<QByteArray> &paths) {
  for (const QByteArray &path : paths) {
    // The row shows the whole path from its start; the tooltip shows what the column cuts off.
    const QString shown = DisplayPath(path);
    auto *row = new QListWidgetItem(shown);
    row->setToolTip(shown);
    row->setData(Qt::UserRole, path);
    ui->lbxFilesToUnzip->addItem(row);
  }
}

void TfmOrbisk::AddArchivesFromCommandLine(const QList<QByteArray> &names) {
  const ZipFileSelection selection = SelectZipFiles(names, ZipFileTest::NameOrContent);
  AddArchives(selection.archives);
  if (!selection.archives.isEmpty()) StartBeside(selection.archives.first());
  if (!selection.leftOut.isEmpty()) {
    QStringList shown;
    for (const QByteArray &name : selection.leftOut) shown << DisplayPath(name);
    ShowInformation(tr("These are not existing .zip files and were left out:\n") +
                    shown.join(u'\n'));
  }
}

void TfmOrbisk::StartBeside(const QByteArray &archive) {
  // A folder that cannot be entered leaves the list where it was.
  try {
    ui->dlbxUnzipto->setNativeDirectory(FolderOf(archive));
  } catch (const EInOutError &) {
  }
}

void TfmOrbisk::Delete1Click() {
  // Downwards, so the rows still to visit keep their indices.
  for (int row = ui->lbxFilesToUnzip->count() - 1; row >= 0; --row) {
    if (ui->lbxFilesToUnzip->item(row)->isSelected()) delete ui->lbxFilesToUnzip->takeItem(row);
  }
}

void TfmOrbisk::CreateNewDirectory1Click() {
  // Whatever happens, the dialog goes and the list is re-read from disk; a refused creation then
  // reaches the default error box.
  const auto cleanUp = qScopeGuard([this] {
    delete fmAddNewDirectory;
    fmAddNewDirectory = nullptr;
    ui->dlbxUnzipto->Update();
  });
  if (!fmAddNewDirectory) fmAddNewDirectory = new TfmAddNewDirectory();
  if (fmAddNewDirectory->exec() != QDialog::Accepted) return;
  const QString name = fmAddNewDirectory->edNewDirectory()->text();
  // Under the destination's exact bytes, which its shown name may not give back.
  const QByteArray parent = ui->dlbxUnzipto->NativeDirectory();
  if (!name.isEmpty())
    CreateDirectory((parent.endsWith('/') ? parent : parent + '/') + QFile::encodeName(name));
}

void TfmOrbisk::Exit1Click() {
  close();
}

void TfmOrbisk::About1Click() {
  const auto release = qScopeGuard([] {
    delete fmAboutQuennetSoftware;
    fmAboutQuennetSoftware = nullptr;
  });
  if (!fmAboutQuennetSoftware) fmAboutQuennetSoftware = new TfmAboutQuennetSoftware();
  fmAboutQuennetSoftware->exec();
}

int32_t PrintCallback(char *, uint32_t length) {
  return static_cast<int32_t>(length);
}

int32_t ReplaceCallback(const char *) {
  return UZ_REPLACE_YES;
}

int32_t PasswordCallback(char *, int32_t, const char *, const char *) {
  return UZ_PASSWORD_NONE;
}

void MessageCallback(uint64_t, uint64_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                     char, const char *, const char *, uint32_t, char) {}

int32_t ServiceCallback(const char *, uint64_t) {
  return 0;
}
