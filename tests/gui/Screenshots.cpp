// Draws the main window and both dialogs on Qt's offscreen platform and saves each as a PNG into
// the folder given on the command line (the README's pictures under docs/).
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "TApplication.h"
#include "forms/ApplicationIdentity.h"
#include "forms/fAboutQuennetSoftware.h"
#include "forms/fAddNewDirectory.h"
#include "forms/fOrbisk.h"

namespace {

bool Save(QWidget &window, const QString &path) {
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  QTest::qWait(50);
  const bool saved = window.grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication application(argc, argv);
  SetApplicationIdentity();
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
    return 2;
  }
  const QString output = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  QDir().mkpath(output);

  // A destination with a few folders, and a few archives in the list.
  QTemporaryDir temp;
  const QString home = temp.path() + "/home/ana/Downloads";
  for (const char *name : {"Invoices", "Photos 2024", "Projects", "Unpacked"})
    QDir().mkpath(home + '/' + name);
  QDir::setCurrent(home);

  TfmOrbisk mainWindow;
  auto *list = mainWindow.findChild<QListWidget *>("lbxFilesToUnzip");
  for (const char *name :
       {"holiday-photos.zip", "invoices-2024.zip", "report-drafts.zip", "sources-1.2.zip"})
    list->addItem(home + '/' + name);
  list->item(1)->setSelected(true);
  bool ok = Save(mainWindow, output + "/main-window.png");

  TfmAddNewDirectory newDirectory;
  newDirectory.edNewDirectory()->setText(QStringLiteral("Unpacked archives"));
  ok = Save(newDirectory, output + "/add-new-directory.png") && ok;

  TfmAboutQuennetSoftware about;
  ok = Save(about, output + "/about.png") && ok;
  return ok ? 0 : 1;
}
