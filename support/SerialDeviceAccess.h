// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

// A serial device that is there but that the user may not open for reading and writing. On Linux
// serial devices belong to a group (Debian: "dialout") whose members may open them.
struct SerialDeviceRefusal {
    QString device; // the device file, e.g. /dev/ttyUSB0
    QString group;  // the group that owns it
    QString user;   // the user who runs the program
};

// The device file of a port name as comport.ini holds it: "ttyUSB0" is /dev/ttyUSB0, a path is
// itself.
QString serialDevicePath(const QString &portName);

// Whether the port of `portName` exists and the system refuses this user access to it for lack of
// permission; nothing when it may be opened, does not exist or fails for another reason. The port
// is not opened (opening may reset a balance). Always nothing on Windows.
std::optional<SerialDeviceRefusal> serialDeviceRefusal(const QString &portName);
