/*
 * Shows a running batch's progress and passes on the user's wish to cancel it. The owner calls
 * update() repeatedly with fresh status; the first call after the delay makes the window visible,
 * so a short batch never shows it. The button, Escape and closing the window all lead to
 * requestCancel(), which signals once and leaves the window open until its owner removes it.
 */
#include "forms/BatchProgress.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The bar counts thousandths of the batch, as its int range could not hold large byte totals.
constexpr int kBarSteps = 1000;
// An estimate of the time left needs some history to be worth reading.
constexpr qint64 kEstimateAfterMs = 2000;

QString Size(uint64_t bytes) {
  return QLocale().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeSIFormat);
}

}  // namespace

// Hours appear only when there are some: 65 gives "1:05", 3725 gives "1:02:05".
QString FormatDuration(qint64 seconds) {
  const qint64 hours = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
  if (hours > 0)
    return QStringLiteral("%1:%2:%3")
        .arg(hours)
        .arg(minutes, 2, 10, QChar('0'))
        .arg(rest, 2, 10, QChar('0'));
  return QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QChar('0'));
}

// Builds the window without showing it. The clock started at the end measures both the elapsed
// time and the delay before showing.
BatchProgress::BatchProgress(QWidget *owner, int archiveCount, std::chrono::milliseconds delay)
    : QDialog(owner), archiveCount_(archiveCount), delay_(delay) {
  setObjectName("BatchProgress");
  setWindowTitle(tr("Unzipping"));
  // Application-modal: the main window takes no input while the batch runs.
  setWindowModality(Qt::ApplicationModal);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  lbArchive_ = new QLabel(this);
  lbArchive_->setObjectName("lbArchive");
  lbEntry_ = new QLabel(this);
  lbEntry_->setObjectName("lbEntry");
  // Entry names come from the archives; one that resembles markup must appear literally.
  lbEntry_->setTextFormat(Qt::PlainText);
  lbFigures_ = new QLabel(this);
  lbFigures_->setObjectName("lbFigures");
  pbBatch_ = new QProgressBar(this);
  pbBatch_->setObjectName("pbBatch");
  pbBatch_->setRange(0, kBarSteps);
  pbBatch_->setValue(0);
  pbBatch_->setAccessibleName(tr("Unzipping progress"));
  pbBatch_->setAccessibleDescription(tr("Bytes extracted of the batch's total"));
  btCancel_ = new QPushButton(tr("&Cancel"), this);
  btCancel_->setObjectName("btCancel");
  connect(btCancel_, &QPushButton::clicked, this, &BatchProgress::requestCancel);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btCancel_);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(lbArchive_);
  layout->addWidget(lbEntry_);
  layout->addWidget(pbBatch_);
  layout->addWidget(lbFigures_);
  layout->addLayout(buttons);
  // A fixed width, so that long names do not make the window jump.
  setFixedWidth(460);
  lbArchive_->setText(tr("Reading the archives"));
  elapsed_.start();
}

void BatchProgress::update(const BatchStatus &status) {
  const QString archive = QFileInfo(status.archivePath).fileName();
  const int number = status.archiveIndex + 1;
  const int textWidth = width() - 2 * layout()->contentsMargins().left();
  // The archive's name is filled in last, so a "%1" within it is not taken for a placeholder.
  const QString archiveLine =
      (status.listing ? tr("Reading archive %1 of %2: %3") : tr("Unzipping archive %1 of %2: %3"))
          .arg(number)
          .arg(archiveCount_)
          .arg(archive);
  lbArchive_->setText(
      lbArchive_->fontMetrics().elidedText(archiveLine, Qt::ElideMiddle, textWidth));
  lbEntry_->setText(
      lbEntry_->fontMetrics().elidedText(status.entryName, Qt::ElideMiddle, textWidth));

  const qint64 seconds = elapsed_.elapsed() / 1000;
  QString figures;
  if (!status.listing && status.bytesTotal > 0) {
    // Capped at 1 so the bar stays in range if more bytes are reported than the total.
    const double fraction = std::min(
        1.0, static_cast<double>(status.bytesDone) / static_cast<double>(status.bytesTotal));
    pbBatch_->setValue(static_cast<int>(fraction * kBarSteps));
    figures = tr("%1 of %2").arg(Size(status.bytesDone), Size(status.bytesTotal));
    // Starts with the first extracted bytes, so time spent reading the directories does not
    // distort the estimate.
    if (status.bytesDone > 0 && !extracting_.isValid()) extracting_.start();
    figures += tr(" · %1 elapsed").arg(FormatDuration(seconds));
    if (extracting_.isValid() && extracting_.elapsed() >= kEstimateAfterMs && fraction > 0) {
      // Assumes the average speed so far holds: a quarter done after 10 s gives 10000 * 0.75 /
      // 0.25 = 30000 ms, shown as "0:30".
      const double left = static_cast<double>(extracting_.elapsed()) * (1 - fraction) / fraction;
      figures += tr(" · about %1 left").arg(FormatDuration(static_cast<qint64>(left / 1000)));
    }
  } else {
    figures = tr("%1 elapsed").arg(FormatDuration(seconds));
  }
  // Updates go on until the worker stops; without this the next one would overwrite the cancelling
  // text.
  if (cancelRequested_) figures = tr("Cancelling…");
  lbFigures_->setText(figures);

  if (!isVisible() && elapsed_.elapsed() >= delay_.count()) {
    show();
    raise();
    activateWindow();
  }
}

// QDialog calls this for Escape; the base version is not called, as it would hide the window
// mid-batch.
void BatchProgress::reject() {
  requestCancel();
}

void BatchProgress::closeEvent(QCloseEvent *event) {
  // The window goes when the batch has stopped, not before.
  event->ignore();
  requestCancel();
}

// The flag makes repeated requests harmless: cancelClicked is emitted once at most.
void BatchProgress::requestCancel() {
  if (cancelRequested_) return;
  cancelRequested_ = true;
  btCancel_->setEnabled(false);
  lbFigures_->setText(tr("Cancelling…"));
  emit cancelClicked();
}
