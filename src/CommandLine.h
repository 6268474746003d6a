// The program's command line: Orbisk [FILE...], with --help and --version.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine {
  enum class Action { Run, Help, Version, Wrong };
  Action action = Action::Run;
  QStringList files;  // the FILE arguments, as given
  QString error;      // what was wrong, for Action::Wrong
};

// arguments as the process got them, the program's path first.
CommandLine ReadCommandLine(const QStringList &arguments);

// What --help prints; the manual page is made from it.
QString HelpText();
QString VersionText();
