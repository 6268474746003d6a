/*
 * Turns the figures of a batch preview into at most two questions, and the answers into one
 * BatchChoice. AskBeforeExtracting asks about space first; only the answer to extract anyway leads
 * on to the question about replacing files. The answers are compared by button position, so the
 * button lists and the tests on Ask's result must change together.
 */
#include "forms/BatchQuestions.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>

namespace {

// Names shown in the question itself; the rest are behind its details button.
constexpr qsizetype kNamesShown = 5;

// Units step by 1000, with one decimal: 1500000 bytes read as 1.5 MB where the locale writes a
// decimal point.
QString Size(uint64_t bytes) {
  return QLocale().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeSIFormat);
}

QString Files(uint64_t count) {
  return count == 1 ? QCoreApplication::translate("BatchQuestions", "1 file")
                    : QCoreApplication::translate("BatchQuestions", "%1 files").arg(count);
}

// One block of the details: a heading, the names, and how many were not listed.
QString NameBlock(const QString &heading, const QStringList &names, uint64_t count) {
  QString block = heading + u'\n' + names.join(u'\n');
  // The names may be fewer than the count: 100 names for a count of 250 end in "and 150 more". The
  // test also keeps the unsigned subtraction from wrapping.
  if (count > static_cast<uint64_t>(names.size()))
    block += QCoreApplication::translate("BatchQuestions", "\nand %1 more")
                 .arg(count - static_cast<uint64_t>(names.size()));
  return block;
}

}  // namespace

// Button 0 goes on; the caller takes any other answer as Cancel.
Question SpaceQuestion(uint64_t archiveBytes, uint64_t freeBytes) {
  return {QCoreApplication::translate("BatchQuestions", "Not Enough Space"),
          QCoreApplication::translate("BatchQuestions",
                                      "The archives hold %1; the destination has %2 free.")
              .arg(Size(archiveBytes), Size(freeBytes)),
          QCoreApplication::translate(
              "BatchQuestions",
              "Extracting stops when the disk is full; what was extracted by then "
              "stays."),
          {},
          {QCoreApplication::translate("BatchQuestions", "Extract Anyway"),
           QCoreApplication::translate("BatchQuestions", "Cancel")}};
}

Question ReplaceQuestion(const BatchPreview &preview) {
  QStringList sentences;
  if (preview.existingCount > 0) {
    // One file gets a whole sentence of its own, so that translators can inflect all of it and not
    // just the number.
    sentences << (preview.existingCount == 1
                      ? QCoreApplication::translate("BatchQuestions",
                                                    "1 file in the destination would be replaced.")
                      : QCoreApplication::translate("BatchQuestions",
                                                    "%1 in the destination would be replaced.")
                            .arg(Files(preview.existingCount)));
  }
  if (preview.sharedCount > 0) {
    sentences << (preview.sharedCount == 1
                      ? QCoreApplication::translate(
                            "BatchQuestions",
                            "1 file is in more than one archive of this batch; the "
                            "later archive's copy would replace the earlier one.")
                      : QCoreApplication::translate(
                            "BatchQuestions",
                            "%1 are in more than one archive of this batch; the "
                            "later archive's copies would replace the earlier ones.")
                            .arg(Files(preview.sharedCount)));
  }
  // Existing files come first and shared ones fill what is left of the five: 3 existing and 4
  // shared names show 3 and 2.
  const QStringList named = (preview.existingNames + preview.sharedNames).mid(0, kNamesShown);
  QString shown = named.join(u'\n');
  // Added up from the counts, since the name lists may be shorter. With 3 and 4 files and five
  // names shown, the line below says "and 2 more".
  const uint64_t total = preview.existingCount + preview.sharedCount;
  if (total > static_cast<uint64_t>(named.size()))
    shown += QCoreApplication::translate("BatchQuestions", "\nand %1 more (see the details)")
                 .arg(total - named.size());

  QStringList details;
  // A block is added only for a kind that occurs, so no heading stands over an empty list.
  if (preview.existingCount > 0) {
    details << NameBlock(
        QCoreApplication::translate("BatchQuestions", "In the destination already:"),
        preview.existingNames, preview.existingCount);
  }
  if (preview.sharedCount > 0) {
    details << NameBlock(QCoreApplication::translate("BatchQuestions", "In more than one archive:"),
                         preview.sharedNames, preview.sharedCount);
  }
  return {QCoreApplication::translate("BatchQuestions", "Replace Files?"),
          sentences.join(u' '),
          shown,
          details.join("\n\n"),
          {QCoreApplication::translate("BatchQuestions", "Replace All"),
           QCoreApplication::translate("BatchQuestions", "Keep Existing"),
           QCoreApplication::translate("BatchQuestions", "Cancel")},
          // Enter keeps what the user has.
          1};
}

BatchChoice AskBeforeExtracting(const BatchPreview &preview, std::optional<uint64_t> freeBytes) {
  // Replaced files give their room back, so only the growth has to fit.
  const uint64_t growth = preview.totalBytes - std::min(preview.totalBytes, preview.replacedBytes);
  // An unknown free space skips the question. With 10 GB to extract, 4 GB of it replaced and 7 GB
  // free, the growth of 6 GB fits and nothing is asked. Replacing more than the total gives a
  // growth of 0, because std::min stops the subtraction from wrapping.
  if (freeBytes && growth > *freeBytes && Ask(SpaceQuestion(preview.totalBytes, *freeBytes)) != 0)
    return BatchChoice::Cancel;
  if (!preview.wouldReplace()) return BatchChoice::Extract;
  // The cases follow the button order in ReplaceQuestion. Any result other than the first two
  // cancels, so an unexpected answer replaces nothing.
  switch (Ask(ReplaceQuestion(preview))) {
    case 0:
      return BatchChoice::Extract;
    case 1:
      return BatchChoice::KeepExisting;
    default:
      return BatchChoice::Cancel;
  }
}
