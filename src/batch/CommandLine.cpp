#include "batch/CommandLine.h"

#include <QCommandLineParser>
#include <QFile>
#include <QStringList>

namespace {

// The options QApplication takes out of the command line (Qt 6's platform, X11 and widget
// options), known here so that the command line can be judged before the application object,
// which needs a display, exists. They are left for the application object to act on.
void AddQtOptions(QCommandLineParser &parser) {
  for (const char *name :
       {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
        "qwindowicon", "icon", "qwindowtitle", "title", "session", "display", "name", "visual",
        "style", "stylesheet", "qmljsdebugger"}) {
    QCommandLineOption option(QString::fromLatin1(name), {}, QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  for (const char *name : {"reverse", "widgetcount", "testability", "nograb", "dograb"}) {
    QCommandLineOption option(QString::fromLatin1(name));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
}

}  // namespace

CommandLine ReadCommandLine(const QList<QByteArray> &arguments) {
  QStringList decoded;
  for (const QByteArray &argument : arguments) decoded << QFile::decodeName(argument);
  QCommandLineParser parser;
  // Qt's options are words after one dash, such as -platform.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
  const QCommandLineOption version(QStringLiteral("version"), {});
  parser.addOption(help);
  parser.addOption(version);
  AddQtOptions(parser);
  CommandLine line;
  const bool understood = parser.parse(decoded);
  if (parser.isSet(help)) {
    line.action = CommandLine::Action::Help;
  } else if (parser.isSet(version)) {
    line.action = CommandLine::Action::Version;
  } else if (!understood) {
    line.action = CommandLine::Action::Wrong;
    line.error = parser.errorText();
  }
  // The parser gives the FILE arguments decoded, in the order given; each takes the bytes of the
  // next argument that reads the same. Once the application object has taken out Qt's options,
  // the only argument passed over is the first "--", which only a FILE argument "--" reads as, so
  // the bytes taken are always the given ones.
  qsizetype next = 1;
  for (const QString &file : parser.positionalArguments()) {
    while (next < decoded.size() && decoded[next] != file) ++next;
    if (next == decoded.size()) break;
    line.files << arguments[next++];
  }
  return line;
}

QString HelpText() {
  return QStringLiteral(
      "Usage: Orbisk [FILE...]\n"
      "Extracts many zip archives in one go into one folder. Choose the archives, pick\n"
      "the destination folder in the list beside them and press OK.\n"
      "\n"
      "Each FILE is added to the list of archives as Choose Files adds it, with its full\n"
      "path, and so is a file of another name that is a zip archive by its content, as\n"
      "an .odt, .docx, .epub or .jar file is; other names are left out, and a message\n"
      "says which. The destination list starts in the working directory.\n"
      "\n"
      "Options:\n"
      "  -h, --help     print this help and exit\n"
      "      --version  print the version and exit\n"
      "  --             end of options: every argument after it is a FILE\n"
      "Qt's own options, such as -platform offscreen, are taken as well.\n"
      "\n"
      "Exit status:\n"
      "  0  the main window was closed\n"
      "  2  the command line was wrong\n");
}

QString VersionText() {
  return QStringLiteral("Orbisk " ORBISK_VERSION "\n");
}
