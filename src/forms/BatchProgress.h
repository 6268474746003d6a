// The progress window of a batch: which archive of how many, the entry being written, bytes done
// of the batch's total, the time taken and an estimate of the time left, and Cancel. It shows
// once the batch has run for a short while, is application-modal, and Cancel, Esc and its close
// box all ask the batch to stop.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <chrono>

#include "batch/BatchRun.h"

class QLabel;
class QProgressBar;
class QPushButton;

class BatchProgress : public QDialog {
  Q_OBJECT

 public:
  // Shown over `owner`, the window whose command runs the batch.
  BatchProgress(QWidget *owner, int archiveCount, std::chrono::milliseconds delay);

  // Shows the window once the delay has passed and draws the status.
  void update(const BatchStatus &status);
  bool cancelRequested() const { return cancelRequested_; }

 signals:
  void cancelClicked();

 public slots:
  void reject() override;  // Esc

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  void requestCancel();

  int archiveCount_;
  std::chrono::milliseconds delay_;
  QElapsedTimer elapsed_;
  QElapsedTimer extracting_;  // since the first byte was extracted
  bool cancelRequested_ = false;
  QLabel *lbArchive_;
  QLabel *lbEntry_;
  QLabel *lbFigures_;
  QProgressBar *pbBatch_;
  QPushButton *btCancel_;
};

// "0:07" or "1:02:03".
QString FormatDuration(qint64 seconds);
