// Runs the GUI tests inside the program's application object, on Qt's offscreen platform unless
// another platform is asked for.
#include <gtest/gtest.h>

#include "TApplication.h"

#ifdef ORBISK_PROGRAM_TESTS
#include "forms/ApplicationIdentity.h"
#include "forms/NoStoredSettings.h"
#endif
#ifdef ORBISK_PRIVATE_SESSION_BUS
#include "PrivateSessionBus.h"
#endif

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
#ifdef ORBISK_PRIVATE_SESSION_BUS
  StartPrivateSessionBus();
#endif
  TApplication application(argc, argv);
#ifdef ORBISK_PROGRAM_TESTS
  // As the program's entry does.
  SetApplicationIdentity();
  KeepNoSettings();
#else
  TApplication::setTitle(QStringLiteral("Widget Tests"));
#endif
  return RUN_ALL_TESTS();
}
