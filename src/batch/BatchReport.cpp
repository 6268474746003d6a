#include "batch/BatchReport.h"

#include <QCoreApplication>
#include <algorithm>
#include <map>

QString CountMessage(int extracted, int total) {
  return QCoreApplication::translate("BatchReport", "%1 of %2 files were unzipped sucessfully.")
      .arg(extracted)
      .arg(total);
}

QString KeptFilesNote(const std::vector<ArchiveOutcome> &outcomes) {
  uint64_t kept = 0;
  for (const ArchiveOutcome &outcome : outcomes) kept += outcome.skippedEntries;
  if (kept == 0) return {};
  return kept == 1 ? QCoreApplication::translate("BatchReport",
                                                 "1 file already in the destination was kept.")
                   : QCoreApplication::translate("BatchReport",
                                                 "%1 files already in the destination were kept.")
                         .arg(kept);
}

namespace {

constexpr int kCausesShown = 3;

// The cause of one archive's failure, as a sentence the user reads.
QString CauseOf(const ArchiveOutcome &outcome, const DestinationCheck &destinationNow) {
  using State = ArchiveOutcome::State;
  if (outcome.diskFull)
    return QCoreApplication::translate("BatchReport", "The destination's disk is full.");
  if (outcome.state == State::NotReached || outcome.state == State::Cancelled)
    return QCoreApplication::translate("BatchReport", "The batch was cancelled.");
  const bool destinationLost =
      outcome.result == UZ_BAD_DESTINATION || outcome.result == UZ_WRITE_ERROR;
  if (destinationLost && !destinationNow.usable()) return DescribeDestination(destinationNow);
  if (outcome.result < 0)
    return QCoreApplication::translate("BatchReport",
                                       "An unexpected fault stopped the extraction.");
  return QString::fromUtf8(Wiz_ResultMessage(outcome.result));
}

}  // namespace

QString CauseOfFailures(const std::vector<ArchiveOutcome> &outcomes,
                        const DestinationCheck &destinationNow) {
  std::map<QString, int> counts;
  std::vector<QString> order;  // first seen first, so equal counts keep the batch's order
  for (const ArchiveOutcome &outcome : outcomes) {
    if (outcome.state == ArchiveOutcome::State::Extracted) continue;
    const QString cause = CauseOf(outcome, destinationNow);
    if (counts[cause]++ == 0) order.push_back(cause);
  }
  if (order.size() <= 1) return order.empty() ? QString() : order.front();
  std::stable_sort(order.begin(), order.end(),
                   [&counts](const QString &a, const QString &b) { return counts[a] > counts[b]; });
  QStringList lines{QCoreApplication::translate("BatchReport", "The most common causes:")};
  int others = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    const int count = counts[order[i]];
    if (i < kCausesShown)
      lines << (count == 1
                    ? QCoreApplication::translate("BatchReport", "1 archive: %1")
                    : QCoreApplication::translate("BatchReport", "%1 archives: %2").arg(count))
                   .arg(order[i]);
    else
      others += count;
  }
  if (others > 0)
    lines << QCoreApplication::translate("BatchReport",
                                         "%1 more for other causes (see the details).")
                 .arg(others);
  return lines.join(u'\n');
}

QString FailureMessage(const std::vector<FailedArchive> &failures, int maxPaths) {
  QString text =
      QCoreApplication::translate("BatchReport", "The following files were not unzipped.");
  const auto count = static_cast<int>(failures.size());
  const int listed = count <= maxPaths ? count : std::max(maxPaths - 1, 0);
  for (int i = 0; i < listed; ++i) text += QStringLiteral("\r\n") + failures[i].path;
  if (listed < count) {
    text += QCoreApplication::translate("BatchReport", "\r\n... and %1 more (see the details)")
                .arg(count - listed);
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
  if (outcome.state == State::NotReached) {
    return outcome.diskFull ? QCoreApplication::translate(
                                  "BatchReport", "Not reached: the destination's disk is full.")
                            : QCoreApplication::translate("BatchReport",
                                                          "Not reached: the batch was cancelled.");
  }
  const QString counted =
      QCoreApplication::translate("BatchReport", "%1 of %2 entries extracted")
          .arg(outcome.extractedEntries)
          .arg(std::max(outcome.entryCount, outcome.extractedEntries + outcome.failedEntries));
  QString text;
  if (outcome.state == State::Cancelled) {
    const QStringList &interrupted = outcome.interruptedEntries;
    if (interrupted.isEmpty()) {
      text = QCoreApplication::translate("BatchReport", "Cancelled; %1.").arg(counted);
    } else {
      QStringList quoted;
      for (const QString &name : interrupted) quoted << u'"' + name + u'"';
      text = interrupted.size() == 1
                 ? QCoreApplication::translate(
                       "BatchReport", "Cancelled while %1 was being written (it was not kept); %2.")
                       .arg(quoted.first(), counted)
                 : QCoreApplication::translate(
                       "BatchReport",
                       "Cancelled while %1 were being written (they were not kept); %2.")
                       .arg(quoted.join(QStringLiteral(", ")), counted);
    }
    if (outcome.failedEntries > 0)
      text += QCoreApplication::translate("BatchReport", " These entries failed:");
  } else if (outcome.diskFull) {
    text = QCoreApplication::translate(
               "BatchReport", "Stopped: the destination's disk is full (%1); these entries failed:")
               .arg(counted);
  } else if (outcome.result == UZ_DAMAGED_ARCHIVE) {
    // The directory is lost, so the archive's own number of entries is not known; the engine's
    // reason tells why and how many entries it recovered.
    text = QCoreApplication::translate("BatchReport",
                                       "Recovered from a damaged archive (%1 extracted): %2.")
               .arg(outcome.extractedEntries == 1
                        ? QCoreApplication::translate("BatchReport", "1 entry")
                        : QCoreApplication::translate("BatchReport", "%1 entries")
                              .arg(outcome.extractedEntries),
                    outcome.archiveReason);
    if (outcome.failedEntries > 0)
      text += QCoreApplication::translate("BatchReport", " These entries failed:");
  } else if (outcome.extractedEntries == 0 && outcome.failedEntries == 0) {
    // The archive as a whole failed: the engine's reason says why, else its result's message.
    const QString why = outcome.archiveReason.isEmpty()
                            ? QString::fromUtf8(Wiz_ResultMessage(outcome.result))
                            : outcome.archiveReason;
    text = QCoreApplication::translate("BatchReport", "Nothing was extracted: %1").arg(why);
    if (!text.endsWith(u'.')) text += u'.';
  } else if (outcome.extractedEntries == 0) {
    text = QCoreApplication::translate("BatchReport",
                                       "Nothing was extracted (%1); these entries failed:")
               .arg(counted);
  } else {
    text =
        QCoreApplication::translate("BatchReport", "Partly extracted (%1); these entries failed:")
            .arg(counted);
  }
  for (const auto &[name, reason] : outcome.entryFailures) text += "\n    " + name + ": " + reason;
  const uint64_t unlisted = outcome.failedEntries - outcome.entryFailures.size();
  if (unlisted > 0)
    text += QCoreApplication::translate("BatchReport", "\n    and %1 more").arg(unlisted);
  return text;
}

BatchSummary Summarize(const BatchResult &result) {
  BatchSummary summary;
  summary.total = static_cast<int>(result.archives.size());
  for (const ArchiveOutcome &outcome : result.archives) {
    if (outcome.state == ArchiveOutcome::State::Extracted)
      ++summary.extracted;
    else
      summary.failures.push_back({outcome.path, DescribeOutcome(outcome)});
  }
  if (result.cancelledAt >= 0) {
    summary.preface = QCoreApplication::translate(
                          "BatchReport", "The batch was cancelled during archive %1 of %2.\n")
                          .arg(result.cancelledAt + 1)
                          .arg(summary.total);
  } else if (result.diskFullAt >= 0) {
    summary.preface = QCoreApplication::translate(
                          "BatchReport", "The destination's disk was full during archive %1 of %2")
                          .arg(result.diskFullAt + 1)
                          .arg(summary.total);
    summary.preface += result.diskFullAt + 1 < summary.total
                           ? QCoreApplication::translate(
                                 "BatchReport", "; the archives after it were not started.\n")
                           : QStringLiteral(".\n");
  } else if (result.cancelRequested && !summary.failures.empty()) {
    summary.preface =
        QCoreApplication::translate("BatchReport", "The batch was cancelled between archives.\n");
  }
  return summary;
}
