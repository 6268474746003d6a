/*
 * Judges whether a folder can take an extraction and words the verdict for the user.
 * CheckDestination asks the system in order (does it exist, is it a folder, can it be written to)
 * and stops at the first failure; DescribeDestination turns that result into a sentence. FreeBytes
 * is a separate query on the same path.
 */
#include "batch/DestinationCheck.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <system_error>

namespace {

// Lower-cases the first letter because the text lands in parentheses inside a sentence.
QString SystemReason(int error) {
  QString reason = QString::fromStdString(std::generic_category().message(error));
  if (!reason.isEmpty()) reason[0] = reason[0].toLower();
  return reason;
}

}  // namespace

DestinationCheck CheckDestination(const QByteArray &destination) {
  struct stat status {};
  if (::stat(destination.constData(), &status) != 0) {
    // ENOTDIR means a parent in the path is not a folder, so the destination cannot exist either.
    if (errno == ENOENT || errno == ENOTDIR) return {DestinationCheck::State::Missing, {}};
    return {DestinationCheck::State::NotWritable, SystemReason(errno)};
  }
  if (!S_ISDIR(status.st_mode)) return {DestinationCheck::State::NotAFolder, {}};
  // Writing a new name and entering the folder: what extracting into it needs.
  if (::access(destination.constData(), W_OK | X_OK) != 0)
    return {DestinationCheck::State::NotWritable, SystemReason(errno)};
  return {};
}

QString DescribeDestination(const DestinationCheck &check, const QString &shownPath) {
  const QString folder =
      shownPath.isEmpty()
          ? QCoreApplication::translate("DestinationCheck", "The destination folder")
          : QCoreApplication::translate("DestinationCheck", "The destination folder \"%1\"")
                .arg(shownPath);
  switch (check.state) {
    case DestinationCheck::State::Usable:
      return {};
    case DestinationCheck::State::Missing:
      return folder + QCoreApplication::translate("DestinationCheck", " no longer exists.");
    case DestinationCheck::State::NotAFolder:
      return folder + QCoreApplication::translate("DestinationCheck", " is not a folder.");
    case DestinationCheck::State::NotWritable:
      // The reason is filled into the suffix alone, so a "%1" in the folder's path stays
      // untouched.
      return folder + QCoreApplication::translate("DestinationCheck", " cannot be written to (%1).")
                          .arg(check.why);
  }
  return {};
}

std::optional<uint64_t> FreeBytes(const QByteArray &destination) {
  struct statvfs fileSystem {};
  if (::statvfs(destination.constData(), &fileSystem) != 0) return std::nullopt;
  // Widened before multiplying; 1000 blocks of 4096 bytes give 4096000.
  return static_cast<uint64_t>(fileSystem.f_bavail) * fileSystem.f_frsize;
}
