#pragma once

#include "LineCollector.h"

#include <QChar>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <functional>

// The worker side of a balance reader: lives on the reader's thread beside its open port and is
// driven by that thread's event loop, so it waits on the port without polling.
//
// Per line: throw away what arrived since the previous line, collect one line up to CR LF, take
// the number text out of it, hand it over (the hand-off returns once the user-interface thread has
// shown it, or false when the reader is told to stop), pause 10 ms, start over.
class TBalanceLineReader : public QObject {
    Q_OBJECT

public:
    // Hands the number text of a line, or a reading error, to the user-interface thread and waits
    // for it; false when the reader was told to terminate meanwhile.
    using HandOff = std::function<bool(const QString &data, bool readingError)>;

    static constexpr int kPauseAfterLineMs = 10;

    TBalanceLineReader(QSerialPort &port, QChar decimalSeparator, HandOff handOff, QObject *parent = nullptr);

    // Begins reading on a port that has just been opened; the first line counts only from the
    // first line end on.
    void start();

signals:
    // The reader has nothing more to do: a read failed or it was told to terminate.
    void finished();

private:
    void ReadWeightLine();
    void onReadyRead();
    void onErrorOccurred(QSerialPort::SerialPortError error);
    void handleLine(const QByteArray &line);
    void finish();

    QSerialPort &_port;
    QChar _decimalSeparator;
    HandOff _handOff;
    TLineCollector _collector;
    QTimer _pause;
    bool _collecting = false;
    bool _finished = false;
    QString _data;              // the number text of the last line
    bool _readingerror = false; // cleared at the start of every line
};
