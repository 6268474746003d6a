// Whether the destination folder can take a batch (it exists, is a folder, can be written to),
// and how much room its file system has left.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

struct DestinationCheck {
  enum class State { Usable, Missing, NotAFolder, NotWritable };
  State state = State::Usable;
  QString why;  // the system's reason, for NotWritable ("read-only file system")

  bool usable() const { return state == State::Usable; }
};

// destination: the folder's path as the system gives it.
DestinationCheck CheckDestination(const QByteArray &destination);

// One sentence on what is wrong, naming the folder when `shownPath` is given:
// "The destination folder "/x" no longer exists."; empty when it is usable.
QString DescribeDestination(const DestinationCheck &check, const QString &shownPath = {});

// The bytes an unprivileged writer may still put on the destination's file system.
std::optional<uint64_t> FreeBytes(const QByteArray &destination);
