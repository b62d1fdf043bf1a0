// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/LineCollector.h"

namespace {

bool endsWithCrLf(const QByteArray &bytes) {
    return bytes.endsWith("\r\n");
}

} // namespace

LineCollector::Result LineCollector::add(char byte) {
    _buffer.append(byte);
    if (endsWithCrLf(_buffer)) {
        const Result result = _synced ? Result::Line : Result::Fragment;
        _completed = std::move(_buffer);
        _buffer.clear();
        _synced = true;
        return result;
    }
    // A trailing CR may still be the first half of the line end.
    const qsizetype length = _buffer.endsWith('\r') ? _buffer.size() - 1 : _buffer.size();
    if (length > kMaxLineLength) {
        _completed = std::move(_buffer);
        _buffer.clear();
        _synced = false;
        return Result::Overlong;
    }
    return Result::Pending;
}

QByteArray LineCollector::takeLine() {
    QByteArray line = std::move(_completed);
    _completed.clear();
    return line;
}

void LineCollector::discard(const QByteArray &unread) {
    const QByteArray thrownAway = _buffer + unread;
    _buffer.clear();
    if (thrownAway.isEmpty())
        return; // nothing arrived: the stream stands where it stood
    if (endsWithCrLf(thrownAway)) {
        _synced = true;
        return;
    }
    _synced = false;
    // A CR at the very end may be completed by the next byte's LF.
    if (thrownAway.endsWith('\r'))
        _buffer.append('\r');
}

void LineCollector::restartAtBoundary() {
    _buffer.clear();
    _completed.clear();
    _synced = true;
}

void LineCollector::restartMidLine() {
    restartAtBoundary();
    _synced = false;
}
