// A session bus of the test process's own, started before the application object so that the
// first use of the session bus, by Qt or the program, connects to it.
#pragma once

#include <QByteArray>

// Starts dbus-daemon and points DBUS_SESSION_BUS_ADDRESS at it; the daemon is ended when the
// process exits. Returns the address, empty when no daemon could be started.
QByteArray StartPrivateSessionBus();
