// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

// Writes a compound file (the container of Excel 97-2003 workbooks, version 3 with 512-byte
// sectors) that holds one stream under the root storage. A stream below the mini-stream cutoff
// of 4096 bytes is padded to it, so everything lives in regular sectors and no mini stream is
// needed; readers take the stream's size from the directory, and the workbook ends with its own
// end record anyway. Returns false when the device fails to take the bytes.
bool writeCompoundFile(QIODevice &device, const QString &streamName, const QByteArray &stream);
