#include "fOrbisk.h"

#include <sys/stat.h>

#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <exception>
#include <system_error>

#include "BatchLook.h"
#include "BatchProgress.h"
#include "BatchQuestions.h"
#include "BatchReport.h"
#include "DestinationCheck.h"
#include "Faults.h"
#include "InformationMessage.h"
#include "InputBlock.h"
#include "NativePath.h"
#include "TOpenDialog.h"
#include "WindowPlacement.h"
#include "ZipFileDrop.h"
#include "ZipFiles.h"
#include "fAboutQuennetSoftware.h"
#include "fAddNewDirectory.h"
#include "ui_fOrbisk.h"

TfmOrbisk *fmOrbisk = nullptr;

namespace {

// Creates one directory level; throws EOSError naming the path as it is shown and the system's
// reason.
void CreateDirectory(const QByteArray &path) {
  if (::mkdir(path.constData(), 0777) == 0) return;
  const int error = errno;
  throw EOSError("Cannot create the folder \"" + DisplayPath(path).toStdString() +
                 "\": " + std::generic_category().message(error));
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
  odlgGetFileList_->setFilter(QStringLiteral("Zip Files|*.zip"));

  connect(ui->lbxFilesToUnzip, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
    ui->pmDelete->popup(ui->lbxFilesToUnzip->viewport()->mapToGlobal(at));
  });
  connect(ui->dlbxUnzipto, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
    ui->pmUnzipto->popup(ui->dlbxUnzipto->viewport()->mapToGlobal(at));
  });
  new ZipFileDrop(ui->lbxFilesToUnzip->viewport(),
                  [this](const QList<QByteArray> &paths) { AddArchives(paths); });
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

void TfmOrbisk::btOKClick() {
  QByteArray destination = ui->dlbxUnzipto->NativeDirectory();
  USERFUNCTIONS userFunctions{};
  DCL dcl{};
  FillUserFunctions(userFunctions);
  FillOptions(dcl);
  dcl.ExtractDir = destination.data();

  const QList<QByteArray> batch = BatchPaths();
  const auto total = static_cast<int>(batch.size());
  // Nothing runs into a folder that cannot take it.
  if (total > 0) {
    if (const DestinationCheck check = CheckDestination(destination); !check.usable()) {
      ShowInformation(DescribeDestination(check, ui->dlbxUnzipto->Directory()));
      return;
    }
  }

  // Runs on the batch's worker thread; the records are only touched there until it ends.
  auto UnzipArchive = [this, &dcl, &userFunctions](const QByteArray &path,
                                                   const UZ_EXTENSION *extension) {
    QByteArray archive = path;
    dcl.ArchivePath = archive.data();
    const int32_t result = engine_(0, nullptr, 0, nullptr, &dcl, &userFunctions, extension);
    dcl.ArchivePath = nullptr;
    return result;
  };
  BatchRun run(batch, engine_, UnzipArchive);
  BatchLook look(destination, total);
  RunOffTheGuiThread(run, total, [&run, &look] { run.listArchives(look); });
  if (!closeAfterBatch_ && !run.cancelRequested()) {
    switch (AskBeforeExtracting(look.preview(), FreeBytes(destination))) {
      case BatchChoice::Cancel:
        return;
      case BatchChoice::KeepExisting:
        dcl.OverwriteMode = UZ_OVERWRITE_NEVER;
        break;
      case BatchChoice::Extract:
        break;
    }
    RunOffTheGuiThread(run, total, [&run] { run.extractArchives(); });
  }
  if (closeAfterBatch_) {
    // The user closed the window during the batch: no report, just the close.
    closeAfterBatch_ = false;
    close();
    return;
  }
  ReportBatch(run, destination);
}

QList<QByteArray> TfmOrbisk::BatchPaths() const {
  // The batch is what the list shows, top to bottom, as the paths the system gave.
  QList<QByteArray> batch;
  for (int row = 0; row < ui->lbxFilesToUnzip->count(); ++row) {
    batch << ui->lbxFilesToUnzip->item(row)->data(Qt::UserRole).toByteArray();
  }
  return batch;
}

void TfmOrbisk::ReportBatch(const BatchRun &run, const QByteArray &destination) {
  const std::vector<ArchiveOutcome> &outcomes = run.outcomes();
  const auto total = static_cast<int>(outcomes.size());
  int32_t extracted = 0;
  std::vector<FailedArchive> failures;
  for (const ArchiveOutcome &outcome : outcomes) {
    if (outcome.state == ArchiveOutcome::State::Extracted)
      ++extracted;
    else
      failures.push_back({outcome.path, DescribeOutcome(outcome)});
  }
  QString preface;
  if (run.cancelledAt() >= 0) {
    preface = QStringLiteral("The batch was cancelled during archive %1 of %2.\n")
                  .arg(run.cancelledAt() + 1)
                  .arg(total);
  } else if (run.diskFullAt() >= 0) {
    preface = QStringLiteral("The destination's disk was full during archive %1 of %2")
                  .arg(run.diskFullAt() + 1)
                  .arg(total);
    preface += run.diskFullAt() + 1 < total
                   ? QStringLiteral("; the archives after it were not started.\n")
                   : QStringLiteral(".\n");
  } else if (run.cancelRequested() && !failures.empty()) {
    preface = QStringLiteral("The batch was cancelled between archives.\n");
  }
  ShowInformation(CountMessage(extracted, total), {}, KeptFilesNote(outcomes));
  if (failures.empty()) return;
  const QString cause = CauseOfFailures(outcomes, CheckDestination(destination));
  QStringList paths;
  for (const FailedArchive &failure : failures) paths << failure.path;
  ShowInformation(FailureMessage(failures, InformationLinesThatFit(paths, cause)),
                  FailureDetails(failures, preface), cause);
}

void TfmOrbisk::RunOffTheGuiThread(BatchRun &run, int archiveCount,
                                   const std::function<void()> &work) {
  BatchProgress progress(this, archiveCount, progressDelay_);
  connect(&progress, &BatchProgress::cancelClicked, this, [&run] { run.cancel(); });
  InputBlock block(this);
  QEventLoop loop;
  std::unique_ptr<QThread> worker(QThread::create(work));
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
  const ZipFileSelection selection = SelectZipFiles(names);
  AddArchives(selection.archives);
  if (!selection.leftOut.isEmpty()) {
    QStringList shown;
    for (const QByteArray &name : selection.leftOut) shown << DisplayPath(name);
    ShowInformation(QStringLiteral("These are not existing .zip files and were left out:\n") +
                    shown.join(u'\n'));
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
