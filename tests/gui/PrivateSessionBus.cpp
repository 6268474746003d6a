#include "PrivateSessionBus.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>

namespace {

pid_t daemonPid = 0;

void EndDaemon() {
  if (daemonPid > 0) ::kill(daemonPid, SIGTERM);
}

}  // namespace

QByteArray StartPrivateSessionBus() {
  // The daemon forks into the background and prints its address and its process id.
  FILE *daemon = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
  if (!daemon) return {};
  char address[512] = {};
  char pid[32] = {};
  const bool read =
      std::fgets(address, sizeof address, daemon) && std::fgets(pid, sizeof pid, daemon);
  ::pclose(daemon);
  if (!read) return {};
  daemonPid = static_cast<pid_t>(std::atol(pid));
  std::atexit(EndDaemon);
  const QByteArray trimmed = QByteArray(address).trimmed();
  ::setenv("DBUS_SESSION_BUS_ADDRESS", trimmed.constData(), 1);
  return trimmed;
}
