// The program's entry: the command line, the application object, the main window and the event
// loop.
#include <QTimer>
#include <cstdio>
#include <memory>

#include "TApplication.h"
#include "batch/CommandLine.h"
#include "forms/ApplicationIdentity.h"
#include "forms/NoStoredSettings.h"
#include "forms/Translations.h"
#include "forms/fOrbisk.h"

namespace {

// The arguments as their exact bytes: a name need not be valid UTF-8, and the decoded strings
// of QCoreApplication::arguments() would lose such bytes.
QList<QByteArray> ArgumentsOf(int argc, char **argv) {
  QList<QByteArray> arguments;
  for (int i = 0; i < argc; ++i) arguments << QByteArray(argv[i]);
  return arguments;
}

}  // namespace

int main(int argc, char **argv) {
  // Help, version and a wrong command line are answered before the application object, which
  // needs a display.
  const CommandLine early = ReadCommandLine(ArgumentsOf(argc, argv));
  if (early.action == CommandLine::Action::Help || early.action == CommandLine::Action::Version) {
    const QString text = early.action == CommandLine::Action::Help ? HelpText() : VersionText();
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (early.action == CommandLine::Action::Wrong) {
    std::fprintf(stderr, "Orbisk: %s\nTry 'Orbisk --help'.\n", qPrintable(early.error));
    return 2;
  }
  TApplication application(argc, argv);
  // The application object has taken out Qt's own options, such as -platform, from argc and argv.
  const CommandLine line = ReadCommandLine(ArgumentsOf(argc, argv));
  SetApplicationIdentity();
  KeepNoSettings();
  // The user's language for the program's texts and Qt's dialogs.
  const InstalledTranslations translations{QLocale()};
  // The destination list starts at the working directory of this moment.
  auto mainWindow = std::make_unique<TfmOrbisk>();
  fmOrbisk = mainWindow.get();
  mainWindow->show();
  // Within the event loop, so that a message about left-out names shows over the window.
  QTimer::singleShot(0, mainWindow.get(), [&mainWindow, files = line.files] {
    mainWindow->AddArchivesFromCommandLine(files);
  });
  const int exitCode = TApplication::exec();
  fmOrbisk = nullptr;
  return exitCode;
}
