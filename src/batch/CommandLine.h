// The program's command line: Orbisk [FILE...], with --help and --version.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct CommandLine {
  enum class Action { Run, Help, Version, Wrong };
  Action action = Action::Run;
  QList<QByteArray> files;  // the FILE arguments, as the exact bytes given
  QString error;            // what was wrong, for Action::Wrong
};

// arguments as the process got them in argv, the program's path first.
CommandLine ReadCommandLine(const QList<QByteArray> &arguments);

// What --help prints; the manual page is made from it.
QString HelpText();
QString VersionText();
