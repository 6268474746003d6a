#include "BatchReport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <algorithm>

QString CountMessage(int extracted, int total) {
  return QStringLiteral("%1 of %2 files were unzipped sucessfully.").arg(extracted).arg(total);
}

QString FailureMessage(const std::vector<FailedArchive> &failures, int maxPaths) {
  QString text = QStringLiteral("The following files were not unzipped.");
  const auto count = static_cast<int>(failures.size());
  const int listed = count <= maxPaths ? count : std::max(maxPaths - 1, 0);
  for (int i = 0; i < listed; ++i) text += QStringLiteral("\r\n") + failures[i].path;
  if (listed < count) {
    text += QStringLiteral("\r\n... and %1 more (see the details)").arg(count - listed);
  }
  return text;
}

QString FailureDetails(const std::vector<FailedArchive> &failures, const QString &preface) {
  QStringList lines;
  if (!preface.isEmpty()) lines << preface;
  for (const FailedArchive &failure : failures) lines << failure.path + ": " + failure.reason;
  return lines.join(u'\n');
}

QString DescribeOutcome(const ArchiveOutcome &outcome) {
  using State = ArchiveOutcome::State;
  if (outcome.state == State::NotReached)
    return QStringLiteral("Not reached: the batch was cancelled.");
  const QString counted =
      QStringLiteral("%1 of %2 entries extracted")
          .arg(outcome.extractedEntries)
          .arg(std::max(outcome.entryCount, outcome.extractedEntries + outcome.failedEntries));
  QString text;
  if (outcome.state == State::Cancelled) {
    const QStringList &interrupted = outcome.interruptedEntries;
    if (interrupted.isEmpty()) {
      text = QStringLiteral("Cancelled; %1.").arg(counted);
    } else {
      QStringList quoted;
      for (const QString &name : interrupted) quoted << u'"' + name + u'"';
      text = interrupted.size() == 1
                 ? QStringLiteral("Cancelled while %1 was being written (it was not kept); %2.")
                       .arg(quoted.first(), counted)
                 : QStringLiteral("Cancelled while %1 were being written (they were not kept); %2.")
                       .arg(quoted.join(QStringLiteral(", ")), counted);
    }
    if (outcome.failedEntries > 0) text += QStringLiteral(" These entries failed:");
  } else if (outcome.result == UZ_DAMAGED_ARCHIVE) {
    // The engine's reason tells why and how many entries it recovered.
    text = QStringLiteral("Recovered from a damaged archive (%1): %2.")
               .arg(counted, outcome.archiveReason);
    if (outcome.failedEntries > 0) text += QStringLiteral(" These entries failed:");
  } else if (outcome.extractedEntries == 0 && outcome.failedEntries == 0) {
    // The archive as a whole failed: the engine's reason says why, else its result's message.
    const QString why = outcome.archiveReason.isEmpty()
                            ? QString::fromUtf8(Wiz_ResultMessage(outcome.result))
                            : outcome.archiveReason;
    text = QStringLiteral("Nothing was extracted: %1").arg(why);
    if (!text.endsWith(u'.')) text += u'.';
  } else if (outcome.extractedEntries == 0) {
    text = QStringLiteral("Nothing was extracted (%1); these entries failed:").arg(counted);
  } else {
    text = QStringLiteral("Partly extracted (%1); these entries failed:").arg(counted);
  }
  for (const auto &[name, reason] : outcome.entryFailures) text += "\n    " + name + ": " + reason;
  const uint64_t unlisted = outcome.failedEntries - outcome.entryFailures.size();
  if (unlisted > 0) text += QStringLiteral("\n    and %1 more").arg(unlisted);
  return text;
}

int PathLinesThatFitOnScreen(const std::vector<FailedArchive> &failures) {
  const QScreen *screen = QApplication::primaryScreen();
  if (!screen) return static_cast<int>(failures.size());
  const QRect area = screen->availableGeometry();
  const QFontMetrics metrics(QApplication::font("QMessageBox"));
  // Room for the title bar, the first line, the buttons and the margins.
  constexpr int kBoxChrome = 170;
  const int wrapWidth = std::max(area.width() / 2, 100);
  int room = area.height() - kBoxChrome - metrics.lineSpacing();
  int fitting = 0;
  for (const FailedArchive &failure : failures) {
    const int height =
        metrics.boundingRect(QRect(0, 0, wrapWidth, 100000), Qt::TextWrapAnywhere, failure.path)
            .height();
    if (height > room) break;
    room -= height;
    ++fitting;
  }
  // The line that counts the rest needs room too.
  if (fitting < static_cast<int>(failures.size()) && room < metrics.lineSpacing())
    fitting = std::max(fitting - 1, 1);
  return std::max(fitting, 1);
}
