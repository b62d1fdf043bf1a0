// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/LineCollector.h"

bool LineCollector::addByte(char byte) {
    bool counted = false;
    if (_crPending) {
        _crPending = false;
        if (byte == '\n')
            return complete("\r\n");
        // CR alone ended the line; this byte begins the next one.
        counted = complete("\r");
    }
    if (byte == '\r') {
        _crPending = true;
        return counted;
    }
    if (byte == '\n')
        return complete("\n");
    _buffer.append(byte);
    if (_buffer.size() > kMaxLineLength) {
        // Too long for any balance line: dropped, with the rest of it up to its line end.
        _buffer.clear();
        _synced = false;
    }
    return counted;
}

bool LineCollector::complete(const QByteArray &lineEnd) {
    const bool counts = _synced;
    _completed = _buffer + lineEnd;
    _buffer.clear();
    _synced = true;
    return counts;
}

bool LineCollector::flushPendingCr() {
    if (!_crPending)
        return false;
    _crPending = false;
    return complete("\r");
}

QByteArray LineCollector::takeLine() {
    QByteArray line = std::move(_completed);
    _completed.clear();
    return line;
}

void LineCollector::restartAtBoundary() {
    _buffer.clear();
    _completed.clear();
    _crPending = false;
    _synced = true;
}

void LineCollector::restartMidLine() {
    restartAtBoundary();
    _synced = false;
}
