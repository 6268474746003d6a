// The program writes no files of its own: a run that goes through Choose Files leaves a fresh
// home folder as empty as it found it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include "Fixtures.h"

namespace {

QStringList EverythingUnder(const QString &folder) {
  QStringList found;
  QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
  while (walk.hasNext()) found << walk.next();
  found.sort();
  return found;
}

TEST(NoFilesOfItsOwn, ChooseFilesLeavesAFreshHomeEmpty) {
  QTemporaryDir fresh;
  ASSERT_TRUE(fresh.isValid());
  const QString home = fresh.path() + "/home";
  const QString config = fresh.path() + "/config";
  ASSERT_TRUE(QDir().mkpath(home));
  ASSERT_TRUE(QDir().mkpath(config));

  // A run of this very program's test of Choose Files, in a process that starts in the fresh
  // home; the other folders a program may write to then lie inside it too.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home);
  environment.insert("XDG_CONFIG_HOME", config);
  for (const char *name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
    environment.remove(name);
  QProcess run;
  run.setProcessEnvironment(environment);
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start(QCoreApplication::applicationFilePath(),
            {"--gtest_filter=ArchiveSelection.OneArchiveIsListedWithItsFullPath"});
  ASSERT_TRUE(run.waitForFinished(60000));
  const QString output = QString::fromLocal8Bit(run.readAll());
  ASSERT_EQ(run.exitCode(), 0) << output.toStdString();
  ASSERT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();

  EXPECT_EQ(EverythingUnder(fresh.path()), (QStringList{config, home}));
}

}  // namespace
