// The main window: the list of archives to extract, the destination list, the buttons and menus,
// and the batch pass, which fills the engine's records and has a BatchRun hand each archive to the
// extraction engine off the GUI thread.
#pragma once

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

#include "UnZip32.h"
#include "batch/BatchRun.h"

class TOpenDialog;

namespace Ui {
class TfmOrbisk;
}

class TfmOrbisk : public QMainWindow {
  Q_OBJECT

 public:
  explicit TfmOrbisk(QWidget *parent = nullptr);
  ~TfmOrbisk() override;

  // The engine's callbacks for one pass, in slot order.
  void FillUserFunctions(USERFUNCTIONS &userFunctions) const;
  // Options 1 to 14 off, then option 15 (restore permissions) on; the two paths stay untouched.
  void FillOptions(DCL &options) const;

  // A batch that has run this long shows the progress window.
  void setProgressDelay(std::chrono::milliseconds delay) { progressDelay_ = delay; }
  // The engine the batch pass calls; tests put a wrapper around the real one.
  void setEngine(EngineEntry engine) { engine_ = engine; }
  // A batch that has run this long ends with a desktop notification, an urgency hint and a
  // button that opens the destination.
  void setLongBatchThreshold(std::chrono::milliseconds threshold) { longBatch_ = threshold; }
  // What opens a folder in the file manager; tests put a recorder in its place.
  using FolderOpener = std::function<void(const QUrl &folder)>;
  void setFolderOpener(FolderOpener opener) { openFolder_ = std::move(opener); }

  TOpenDialog *odlgGetFileList() const { return odlgGetFileList_; }

  // Adds the archives named on the command line as Choose Files adds chosen ones, and files of
  // another name that are zip archives by their content, and starts the destination list beside
  // the first; other names are left out, and one information message lists them.
  void AddArchivesFromCommandLine(const QList<QByteArray> &names);

 public slots:
  void btOKClick();
  void btCancelClick();
  void btChooseFilesClick();
  void Delete1Click();
  void CreateNewDirectory1Click();
  void Exit1Click();
  void About1Click();

 private:
  // Ctrl+O, Delete on the archive list and F10.
  void AddKeyboardCommands();
  // Points the destination list at the folder that holds archive.
  void StartBeside(const QByteArray &archive);
  // Each row shows a path decoded and carries its exact bytes in Qt::UserRole.
  void AddArchives(const QList<QByteArray> &paths);
  // The archives of the list, top to bottom, as the system names them.
  QList<QByteArray> BatchPaths() const;
  // Runs one step of the batch, run.*step(args...), on a worker thread while the event loop goes
  // on and a progress window shows how far it is; returns the step's result once it has ended.
  template <typename Result, typename... Args>
  Result RunOffTheGuiThread(BatchRun &run, Result (BatchRun::*step)(Args...), Args... args);
  // The count message and, when archives were not extracted, the failure message; after a long
  // batch, a notification and the Show Files button first.
  void ReportBatch(const BatchResult &result, const QByteArray &destination, bool longBatch);

 protected:
  // Closing during a batch cancels it; the window closes once the engine has returned.
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void moveEvent(QMoveEvent *event) override;

 private:
  std::unique_ptr<Ui::TfmOrbisk> ui;
  TOpenDialog *odlgGetFileList_;
  std::chrono::milliseconds progressDelay_{300};
  EngineEntry engine_ = Wiz_SingleEntryUnzipEx;
  std::chrono::milliseconds longBatch_{5000};
  FolderOpener openFolder_ = [](const QUrl &folder) { QDesktopServices::openUrl(folder); };
  BatchRun *runningBatch_ = nullptr;
  bool closeAfterBatch_ = false;
  // Since the window was shown; the window manager places its frame within this time.
  QElapsedTimer placementTime_;
  static constexpr qint64 kFramePlacementMs = 1000;
};

// The engine's callbacks: output is swallowed, every file is replaced, no password is given and
// the extraction is never cancelled.
int32_t PrintCallback(char *text, uint32_t length);
int32_t ReplaceCallback(const char *fileName);
int32_t PasswordCallback(char *buffer, int32_t bufferSize, const char *prompt,
                         const char *entryName);
void MessageCallback(uint64_t size, uint64_t compressedSize, uint32_t ratio, uint32_t month,
                     uint32_t day, uint32_t year, uint32_t hour, uint32_t minute, char flag,
                     const char *entryName, const char *methodName, uint32_t crc, char encrypted);
int32_t ServiceCallback(const char *entryName, uint64_t size);

// The main window while the program runs.
extern TfmOrbisk *fmOrbisk;
