// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "balance/BalanceProtocols.h"
#include "balance/LineCollector.h"
#include "balance/SerialSettings.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QTimer>

#include <optional>

// What detection proposes: the protocol, and the command to ask with (empty: the balance sends by
// itself).
struct DetectedProtocol {
    BalanceProtocol protocol = BalanceProtocol::Standard;
    QString requestCommand;
    int weights = 0; // lines read as weights, stable or moving
};

// The protocol under which `lines` (as received, line ends included) read as weights with
// stability, among the protocols of the table that know a fixed format (`standard`, which reads
// every family, and `pattern` take no part). A protocol that leaves fewer lines unreadable wins,
// then one that reads more weights, then the earlier one in the table. Nothing when no line reads
// as a weight. `requestCommand`, when given, limits the choice to the protocols asked with it.
std::optional<DetectedProtocol> proposeProtocol(const QList<QByteArray> &lines,
                                                const QString &requestCommand = QString());

// The setup's "Detect": opens the port with the chosen line settings, listens for kListenMs, and
// when the balance has sent no weight, asks it with each request command of the protocol table in
// turn, kAnswerMs each. It then proposes a protocol (proposeProtocol); the technician confirms.
// Runs on the calling thread, driven by its event loop.
class BalanceDetector : public QObject {
    Q_OBJECT

public:
    static constexpr int kListenMs = 3000;
    static constexpr int kAnswerMs = 1500;

    explicit BalanceDetector(QObject *parent = nullptr);
    ~BalanceDetector() override;

    // Begins; false (with errorString) when the port does not open. A detection under way is
    // stopped first.
    bool start(const SerialSettings &settings);
    void stop();
    bool running() const { return _port.isOpen(); }
    QString errorString() const { return _port.errorString(); }

signals:
    // Detection has ended: `found` tells whether `proposal` holds anything.
    void finished(bool found, const DetectedProtocol &proposal);

private:
    void onReadyRead();
    void onPhaseOver();
    void askNext();
    void finish(std::optional<DetectedProtocol> proposal);

    QSerialPort _port;
    LineCollector _collector;
    QTimer _phase;
    QList<QByteArray> _lines;
    QStringList _commandsToTry;
    QString _asking; // the command of the current phase; empty while listening
};
