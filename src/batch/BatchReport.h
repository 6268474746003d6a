// The texts that end a batch pass: how many archives were extracted, and which were not.
#pragma once

#include <QString>
#include <vector>

#include "batch/BatchRun.h"
#include "batch/DestinationCheck.h"

struct FailedArchive {
  QString path;
  QString reason;  // why it was not extracted, in English; further lines name failed entries
};

// What the messages at the end of a batch tell, in the batch's order.
struct BatchSummary {
  int extracted = 0;
  int total = 0;
  std::vector<FailedArchive> failures;  // the archives not extracted, with why
  QString preface;  // for the details: where the batch was cancelled or found the disk full
};

BatchSummary Summarize(const BatchResult &result);

// Why an archive was not extracted: what happened to the archive as a whole, how many of its
// entries were extracted and, one per line, the entries that failed with their reasons.
QString DescribeOutcome(const ArchiveOutcome &outcome);

// "<extracted> of <total> files were unzipped sucessfully."
QString CountMessage(int extracted, int total);

// What the count message adds beneath it: how many existing files were kept (their entries
// skipped); empty when none were.
QString KeptFilesNote(const std::vector<ArchiveOutcome> &outcomes);

// Why the archives that were not extracted failed, for the user to read without opening the
// details: the one cause when one explains them all ("The destination's disk is full."), else
// the most common causes with their numbers. `destinationNow` is the destination as it is after
// the batch, which tells a folder removed or made read-only during it.
QString CauseOfFailures(const std::vector<ArchiveOutcome> &outcomes,
                        const DestinationCheck &destinationNow);

// "The following files were not unzipped." and one line per path. When there are more than
// maxPaths, the number of path lines the box has room for on the screen, the first maxPaths - 1
// are listed, then a line with the number of the rest.
QString FailureMessage(const std::vector<FailedArchive> &failures, int maxPaths);

// One paragraph per failed archive: its path and the reason; `preface`, when given, comes first.
QString FailureDetails(const std::vector<FailedArchive> &failures, const QString &preface = {});
