// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/BalanceSetupDialog.h"

#include "balance/BalanceDetector.h"
#include "balance/BalanceProbe.h"
#include "balance/LineParsers.h"
#include "i18n/WindowTexts.h"
#include "support/DesignScale.h"
#include "support/FloatText.h"
#include "support/MessageService.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

// Finds `key` in the built-in texts registered under "Form1" by a linear search; the first
// matching entry wins.
QString builtInSetupText(const QString &key) {
    if (const WindowTexts *form = findWindowTexts(QStringLiteral("Form1"))) {
        for (const StringTableKey &entry : form->strings) {
            if (entry.key == key)
                return entry.builtIn;
        }
    }
    // Also reached when no "Form1" texts are registered at all: an unknown key then reads as an
    // empty text, not as an error.
    return QString();
}

// Every caption goes through `_texts`, so the caller decides the language. `_settings` keeps the
// settings as passed in, and chosenSettings starts from it, so fields with no widget of their own
// survive the dialog unchanged.
BalanceSetupDialog::BalanceSetupDialog(const SerialSettings &settings, QWidget *parent, SetupTextLookup texts)
    : QDialog(parent)
    , _settings(settings)
    , _texts(std::move(texts)) {
    // Keys are plain Latin-1 literals; this turns one into the QString the lookup takes.
    const auto text = [this](const char *key) {
        return _texts(QString::fromLatin1(key));
    };
    setObjectName(QStringLiteral("ComSetupFrm"));
    setWindowTitle(text("strSETUP_CAPTION"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto *group = new QGroupBox(text("strSETUP_SETTINGS"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *form = new QFormLayout(group);

    // The system's ports, sorted. The current port is put first when the system does not list it,
    // even when it is empty, so opening the dialog never silently moves a balance to another port.
    QStringList ports = availablePortNames();
    if (!ports.contains(settings.port))
        ports.prepend(settings.port); // the current port stays choosable even when it is not present
    _port = addList(QStringLiteral("Combo1"), ports, settings.port);
    // A port the system does not list (a symbolic link, a pseudo-terminal) can be typed.
    _port->setEditable(true);
    // Typed text is never added to the list, but currentText still returns it, and chosenSettings
    // takes it from there, trimmed.
    _port->setInsertPolicy(QComboBox::NoInsert);
    form->addRow(text("strSETUP_PORT"), _port);
    // addList selects the current value's text, or the first entry when that text is not among the
    // choices.
    _baudRate = addList(QStringLiteral("Combo2"), baudRateTexts(), baudRateText(settings.baudRate));
    form->addRow(text("strSETUP_BAUD_RATE"), _baudRate);
    _dataBits = addList(QStringLiteral("Combo3"), dataBitsTexts(), dataBitsText(settings.dataBits));
    form->addRow(text("strSETUP_DATA_BITS"), _dataBits);
    _stopBits = addList(QStringLiteral("Combo4"), stopBitsTexts(), stopBitsText(settings.stopBits));
    form->addRow(text("strSETUP_STOP_BITS"), _stopBits);
    _parity = addList(QStringLiteral("Combo5"), parityTexts(), parityText(settings.parity));
    form->addRow(text("strSETUP_PARITY"), _parity);
    _flowControl =
        addList(QStringLiteral("Combo6"), flowControlTexts(), flowControlText(settings.flowControl));
    form->addRow(text("strSETUP_FLOW_CONTROL"), _flowControl);

    // The protocol: its name as comport.ini and the tools write it, and what it understands.
    _protocol = new QComboBox(this);
    _protocol->setObjectName(QStringLiteral("Combo7"));
    // Each table row becomes one entry: the shown text is the name with its caption, and the item
    // data holds the bare name. findData and balanceProtocolFromName therefore work on the name
    // whatever language the caption is in.
    for (const BalanceProtocolRow &row : balanceProtocols()) {
        const QString name = QString::fromLatin1(row.name);
        _protocol->addItem(name + QStringLiteral(" \u2013 ") + text(row.captionKey), name);
    }
    // findData gives -1 for a name not in the list; max turns that into the first row.
    _protocol->setCurrentIndex(std::max(0, _protocol->findData(balanceProtocolName(settings.protocol))));
    form->addRow(text("strSETUP_PROTOCOL"), _protocol);
    // The `pattern` protocol's expression, checked as it is typed.
    _pattern = new QLineEdit(settings.pattern, this);
    _pattern->setObjectName(QStringLiteral("Edit2"));
    // The example expression serves as the tool tip; the placeholder set in showPatternState names
    // the groups the expression may use.
    _pattern->setToolTip(examplePattern());
    form->addRow(text("strSETUP_PATTERN"), _pattern);
    // The pattern's problem is shown here in red, and only while there is one; see
    // showPatternState.
    _patternState = new QLabel(this);
    _patternState->setObjectName(QStringLiteral("lblPatternState"));
    _patternState->setWordWrap(true);
    QPalette patternRed = _patternState->palette();
    patternRed.setColor(QPalette::WindowText, Qt::red);
    _patternState->setPalette(patternRed);
    form->addRow(QString(), _patternState);
    _requestCommand = new QLineEdit(settings.requestCommand, this);
    _requestCommand->setObjectName(QStringLiteral("Edit1"));
    // The field never takes more characters than SerialSettings allows, so sanitizedRequestCommand
    // does not have to cut a typed command short.
    _requestCommand->setMaxLength(SerialSettings::kMaxRequestCommandLength);
    _requestCommand->setPlaceholderText(QStringLiteral("SI, P"));
    form->addRow(text("strSETUP_REQUEST"), _requestCommand);
    _requestInterval = new QSpinBox(this);
    _requestInterval->setObjectName(QStringLiteral("Spin1"));
    // QSpinBox clamps setValue to this range, so a stored interval outside it shows, and is saved,
    // as the nearest limit.
    _requestInterval->setRange(SerialSettings::kMinRequestMs, SerialSettings::kMaxRequestMs);
    _requestInterval->setSingleStep(100);
    _requestInterval->setValue(settings.requestIntervalMs);
    form->addRow(text("strSETUP_INTERVAL"), _requestInterval);
    _serialNumber = new QLineEdit(settings.serialNumber, this);
    _serialNumber->setObjectName(QStringLiteral("EditSerialNumber"));
    _serialNumber->setMaxLength(kMaxSerialNumberLength);
    form->addRow(text("strSETUP_SERIAL_NUMBER"), _serialNumber);

    // The live test.
    auto *testGroup = new QGroupBox(text("strSETUP_TEST_GROUP"), this);
    testGroup->setObjectName(QStringLiteral("GroupBox2"));
    auto *testLayout = new QVBoxLayout(testGroup);
    _testButton = new QPushButton(text("strSETUP_TEST_START"), testGroup);
    _testButton->setObjectName(QStringLiteral("btnTest"));
    // With auto-default off, Enter in a field goes to OK, the dialog's default button, and does
    // not start a test or a detection.
    _testButton->setAutoDefault(false);
    connect(_testButton, &QPushButton::clicked, this, [this] {
        if (testRunning())
            stopTest();
        else
            startTest();
    });
    _detectButton = new QPushButton(text("strSETUP_DETECT"), testGroup);
    _detectButton->setObjectName(QStringLiteral("btnDetect"));
    _detectButton->setAutoDefault(false);
    connect(_detectButton, &QPushButton::clicked, this, &BalanceSetupDialog::startDetection);
    _testError = new QLabel(testGroup);
    _testError->setObjectName(QStringLiteral("lblTestError"));
    _testError->setWordWrap(true);
    QPalette red = _testError->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    _testError->setPalette(red);
    _testTable = new QTableWidget(0, 2, testGroup);
    _testTable->setObjectName(QStringLiteral("tblTest"));
    _testTable->setHorizontalHeaderLabels({text("strSETUP_RECEIVED"), text("strSETUP_READ_AS")});
    _testTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    _testTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    _testTable->verticalHeader()->setVisible(false);
    // Rows are one font line plus a small margin high, so more lines fit into the fixed-size
    // dialog.
    _testTable->verticalHeader()->setDefaultSectionSize(_testTable->fontMetrics().height() + 6);
    _testTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _testTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A fixed-width font keeps the columns of raw balance lines aligned from row to row.
    QFont fixed = _testTable->font();
    fixed.setFamily(QStringLiteral("monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    _testTable->setFont(fixed);
    _testTable->setMinimumSize(460, 170);
    auto *testButtons = new QHBoxLayout;
    testButtons->addWidget(_testButton);
    testButtons->addWidget(_detectButton);
    testButtons->addStretch();
    testLayout->addLayout(testButtons);
    testLayout->addWidget(_testError);
    testLayout->addWidget(_testTable);

    _probe = new BalanceProbe(this);
    // Readings are not put into the table here: addTestRow only queues them, and the flush timer
    // inserts them.
    connect(_probe, &BalanceProbe::lineRead, this, [this](const BalanceReading &reading) {
        addTestRow(escapeRawLine(reading.raw), readAsText(reading));
    });
    // An empty serial number is a refusal: the balance answered the command but cannot tell its
    // number.
    connect(_probe, &BalanceProbe::serialNumberAnswered, this,
            [this](const QByteArray &raw, const QString &serialNumber) {
                addTestRow(escapeRawLine(raw),
                           serialNumber.isEmpty()
                               ? _texts(QStringLiteral("strSETUP_NO_SERIAL_NUMBER"))
                               : _texts(QStringLiteral("strSETUP_SAID_SERIAL_NUMBER")).arg(serialNumber));
            });
    _detector = new BalanceDetector(this);
    connect(_detector, &BalanceDetector::finished, this, &BalanceSetupDialog::detectionFinished);
    // A silence has no received text; its second column is the NoAnswer wording readAsText gives
    // any reading.
    connect(_probe, &BalanceProbe::noAnswer, this, [this] {
        BalanceReading silence;
        silence.status = ReadingStatus::NoAnswer;
        addTestRow(QString(), readAsText(silence));
    });
    // The test button goes back to its start caption, so the user can start the test again after a
    // port failure.
    connect(_probe, &BalanceProbe::failed, this, [this](const QString &error) {
        _testError->setText(_texts(QStringLiteral("strSETUP_PORT_ERROR")).arg(chosenSettings().port, error));
        _testButton->setText(_texts(QStringLiteral("strSETUP_TEST_START")));
    });
    // Queued rows reach the table at most every 100 ms, so a fast balance costs one batch
    // insertion per tick rather than one per line.
    _flushTimer = new QTimer(this);
    _flushTimer->setInterval(100);
    connect(_flushTimer, &QTimer::timeout, this, &BalanceSetupDialog::flushTestRows);
    // A changed setting takes effect in a running test at once.
    for (QComboBox *list : {_baudRate, _dataBits, _stopBits, _parity, _flowControl, _protocol})
        connect(list, &QComboBox::currentIndexChanged, this, &BalanceSetupDialog::restartTestIfRunning);
    // The request command restarts the test only once editing ends, not at each keystroke. The
    // port restarts on every change of its text, typing included.
    connect(_requestCommand, &QLineEdit::editingFinished, this, &BalanceSetupDialog::restartTestIfRunning);
    connect(_port, &QComboBox::currentTextChanged, this, &BalanceSetupDialog::restartTestIfRunning);
    // A pattern restarts the test at each keystroke, and its problem label is updated at the same
    // moment.
    connect(_pattern, &QLineEdit::textChanged, this, [this] {
        showPatternState();
        restartTestIfRunning();
    });
    // A protocol change both restarts a running test (connected above) and enables or disables the
    // pattern field here.
    connect(_protocol, &QComboBox::currentIndexChanged, this, &BalanceSetupDialog::showPatternState);
    connect(_requestInterval, &QSpinBox::editingFinished, this, &BalanceSetupDialog::restartTestIfRunning);

    // OK only accepts the dialog; the caller reads chosenSettings afterwards and decides what to
    // store.
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(text("strSETUP_OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(text("strSETUP_CANCEL"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Button2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(testGroup, 1);
    layout->addWidget(buttons);
    // Sets the pattern field and label for the protocol that was passed in, before the first text
    // or protocol change.
    showPatternState();
    // 231 x 216 as designed, scaled to the font; larger fonts get the room they need.
    setFixedSize(DesignScale::of(this).toScreen(QSize(231, 216)).expandedTo(sizeHint()));
}

// The detector is stopped first, then the test; stopTest also puts any rows still queued into the
// table.
BalanceSetupDialog::~BalanceSetupDialog() {
    if (_detector)
        _detector->stop();
    stopTest();
}

// The pattern field can be edited only while the `pattern` protocol is chosen. With any other
// protocol the label stays empty and hidden, whatever the field holds.
void BalanceSetupDialog::showPatternState() {
    const bool usesPattern =
        _protocol->currentData().toString() == balanceProtocolName(BalanceProtocol::Pattern);
    _pattern->setEnabled(usesPattern);
    // The parts it can name; the tool tip holds an example.
    _pattern->setPlaceholderText(
        usesPattern ? QStringLiteral("(?<value>\u2026) (?<unit>\u2026) (?<stable>\u2026) (?<unstable>\u2026)")
                    : QString());
    QString problem;
    if (usesPattern) {
        // The expression is compiled anew at each call, which means at every keystroke in the
        // field.
        const LinePattern pattern(_pattern->text());
        switch (pattern.problem()) {
        case LinePattern::Problem::None:
            break;
        case LinePattern::Problem::Empty:
            problem = _texts(QStringLiteral("strSETUP_PATTERN_EMPTY"));
            break;
        case LinePattern::Problem::Syntax:
            // The offset and the text of the expression's error fill the two placeholders of the
            // message.
            problem = _texts(QStringLiteral("strSETUP_PATTERN_SYNTAX"))
                          .arg(QString::number(pattern.errorOffset()), pattern.errorText());
            break;
        case LinePattern::Problem::NoValue:
            problem = _texts(QStringLiteral("strSETUP_PATTERN_NO_VALUE"));
            break;
        }
    }
    _patternState->setText(problem);
    _patternState->setVisible(!problem.isEmpty());
}

// Any running test is stopped and the table emptied before detection starts, so rows from the test
// do not mix with what follows.
void BalanceSetupDialog::startDetection() {
    stopTest();
    _testError->clear();
    _testTable->setRowCount(0);
    _pendingRows.clear();
    const SerialSettings chosen = chosenSettings();
    // When the detector cannot start, the system's error is shown and both buttons stay enabled.
    if (!_detector->start(chosen)) {
        _testError->setText(
            _texts(QStringLiteral("strSETUP_PORT_ERROR")).arg(chosen.port, _detector->errorString()));
        return;
    }
    // Both buttons stay disabled until detectionFinished enables them again.
    _detectButton->setEnabled(false);
    _testButton->setEnabled(false);
    _testError->setText(_texts(QStringLiteral("strSETUP_DETECTING")));
}

bool BalanceSetupDialog::detectionRunning() const {
    return _detector && _detector->running();
}

// Nothing changes unless the user agrees. The test is not running at this point, so setting the
// protocol below restarts nothing; setText does not emit editingFinished. The explicit startTest
// then shows the proposal at work.
void BalanceSetupDialog::detectionFinished(bool found, const DetectedProtocol &proposal) {
    _detectButton->setEnabled(true);
    _testButton->setEnabled(true);
    _testError->clear();
    if (!found) {
        messageService().showInformation(_texts(QStringLiteral("strSETUP_DETECT_NONE")));
        return;
    }
    const QString name = balanceProtocolName(proposal.protocol);
    // A proposal without a request command is a balance that sends by itself, and the message says
    // so.
    const QString how = proposal.requestCommand.isEmpty()
                            ? _texts(QStringLiteral("strSETUP_DETECT_STREAM"))
                            : _texts(QStringLiteral("strSETUP_DETECT_REQUEST")).arg(proposal.requestCommand);
    if (!messageService().askYesNo(_texts(QStringLiteral("strSETUP_DETECT_FOUND")).arg(name, how)))
        return;
    // Same fallback as in the constructor: an unknown name selects the first row.
    _protocol->setCurrentIndex(std::max(0, _protocol->findData(name)));
    _requestCommand->setText(proposal.requestCommand);
    startTest();
}

// restartTestIfRunning calls this while a test runs. The table and the queue are emptied each
// time, so every row shown was read under the current settings.
void BalanceSetupDialog::startTest() {
    _testError->clear();
    _testTable->setRowCount(0);
    _pendingRows.clear();
    const SerialSettings chosen = chosenSettings();
    // When the probe cannot start, the button keeps its start caption and the flush timer stays
    // off, so no rows arrive.
    if (!_probe->start(chosen)) {
        _testError->setText(
            _texts(QStringLiteral("strSETUP_PORT_ERROR")).arg(chosen.port, _probe->errorString()));
        return;
    }
    _testButton->setText(_texts(QStringLiteral("strSETUP_TEST_STOP")));
    _flushTimer->start();
}

// The queued rows are flushed after the timer stops, so the last lines received before stopping
// still show.
void BalanceSetupDialog::stopTest() {
    if (_probe)
        _probe->stop();
    if (_flushTimer)
        _flushTimer->stop();
    flushTestRows();
    if (_testButton)
        _testButton->setText(_texts(QStringLiteral("strSETUP_TEST_START")));
}

bool BalanceSetupDialog::testRunning() const {
    return _probe && _probe->running();
}

void BalanceSetupDialog::restartTestIfRunning() {
    if (testRunning())
        startTest();
}

// The queue never holds more than kMaxTestRows. When more lines arrive between two flushes, only
// the newest ones are kept.
void BalanceSetupDialog::addTestRow(const QString &received, const QString &readAs) {
    _pendingRows.append({received, readAs});
    if (_pendingRows.size() > kMaxTestRows)
        _pendingRows.removeFirst();
}

// Table updates are suspended while the batch goes in. Afterwards the oldest rows are removed
// until at most kMaxTestRows remain, and the view scrolls to the newest row.
void BalanceSetupDialog::flushTestRows() {
    if (_pendingRows.isEmpty() || !_testTable)
        return;
    _testTable->setUpdatesEnabled(false);
    for (const auto &[received, readAs] : std::as_const(_pendingRows)) {
        const int row = _testTable->rowCount();
        _testTable->insertRow(row);
        _testTable->setItem(row, 0, new QTableWidgetItem(received));
        _testTable->setItem(row, 1, new QTableWidgetItem(readAs));
    }
    _pendingRows.clear();
    // While the table holds fewer rows than the cap, excess is zero or negative and the loop
    // removes nothing.
    const int excess = _testTable->rowCount() - kMaxTestRows;
    for (int i = 0; i < excess; ++i)
        _testTable->removeRow(0);
    _testTable->setUpdatesEnabled(true);
    _testTable->scrollToBottom();
}

// A Stable or Unstable reading with a value reads as the number with the locale's decimal
// separator, " g" when it is grams, then the stability. An Unstable value with no unit is the
// number as sent, so it gets no " g". Without a value, only the stability is shown.
QString BalanceSetupDialog::readAsText(const BalanceReading &reading) const {
    const auto text = [this](const char *key) {
        return _texts(QString::fromLatin1(key));
    };
    switch (reading.status) {
    case ReadingStatus::Stable:
    case ReadingStatus::Unstable: {
        const QString stability =
            text(reading.status == ReadingStatus::Stable ? "strREAD_STABLE" : "strREAD_UNSTABLE");
        if (!reading.grams)
            return stability;
        // A moving value without a unit is shown as the balance sent it; every other value in grams.
        const bool grams = reading.status == ReadingStatus::Stable || !reading.unit.isEmpty();
        return formatWeight(*reading.grams, decimalSeparatorOf(QLocale())) +
               (grams ? QStringLiteral(" g") : QString()) + QStringLiteral(" \u2013 ") + stability;
    }
    case ReadingStatus::OutOfRange:
        return text("strREAD_OUT_OF_RANGE");
    case ReadingStatus::NotWeight:
        return text("strREAD_NOT_WEIGHT");
    case ReadingStatus::Overload:
        return text("strREAD_OVERLOAD");
    case ReadingStatus::Underload:
        return text("strREAD_UNDERLOAD");
    case ReadingStatus::BalanceError:
        return text("strREAD_ERROR");
    case ReadingStatus::UnitRefused:
        // The refused unit is shown in parentheses, so the user can see what the balance sent.
        return text("strREAD_UNIT_REFUSED") + QStringLiteral(" (") + reading.unit + QLatin1Char(')');
    case ReadingStatus::Unreadable:
        return text("strREAD_UNREADABLE");
    case ReadingStatus::NoAnswer:
        return text("strREAD_NO_ANSWER");
    }
    // Reached only for a status outside the enumeration.
    return QString();
}

QComboBox *BalanceSetupDialog::addList(const QString &objectName, const QStringList &values,
                                       const QString &current) {
    auto *list = new QComboBox(this);
    list->setObjectName(objectName);
    list->setEditable(false);
    list->addItems(values);
    // indexOf gives -1 for a current value that is not listed; the first entry is then selected.
    list->setCurrentIndex(std::max(0, static_cast<int>(values.indexOf(current))));
    return list;
}

// The dialog is centred on the available area of its screen each time it is shown.
void BalanceSetupDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

// Values are read from the widgets as they stand. An unknown protocol name falls back to Standard.
// The request command and the serial number are cleaned up. The pattern is taken as typed, even
// while it has a problem.
SerialSettings BalanceSetupDialog::chosenSettings() const {
    SerialSettings chosen = _settings;
    chosen.port = _port->currentText().trimmed();
    chosen.baudRate = baudRateFromText(_baudRate->currentText());
    chosen.dataBits = dataBitsFromText(_dataBits->currentText());
    chosen.stopBits = stopBitsFromText(_stopBits->currentText());
    chosen.parity = parityFromText(_parity->currentText());
    chosen.flowControl = flowControlFromText(_flowControl->currentText());
    chosen.protocol =
        balanceProtocolFromName(_protocol->currentData().toString()).value_or(BalanceProtocol::Standard);
    chosen.pattern = _pattern->text();
    chosen.requestCommand = sanitizedRequestCommand(_requestCommand->text());
    chosen.requestIntervalMs = _requestInterval->value();
    chosen.serialNumber = sanitizedSerialNumber(_serialNumber->text());
    return chosen;
}

// On Windows the short port name is listed; elsewhere the device path is, so that path is what
// gets opened.
QStringList BalanceSetupDialog::availablePortNames() {
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
        names.append(info.portName()); // "COM3"
#else
        names.append(info.systemLocation()); // "/dev/ttyUSB0"
#endif
    }
    names.sort();
    return names;
}

// Modal; `settings` is replaced only when the dialog is accepted, and it is left as it was on
// Cancel.
bool showBalanceSetupDialog(SerialSettings &settings, QWidget *parent, SetupTextLookup texts) {
    BalanceSetupDialog dialog(settings, parent, std::move(texts));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    settings = dialog.chosenSettings();
    return true;
}

// After storing, the settings are loaded back from the file, so `comport` holds exactly what the
// file now gives.
void runBalanceSetup(SerialSettings &comport, const QString &comPortPath, QWidget *parent,
                     SetupTextLookup texts) {
    if (!showBalanceSetupDialog(comport, parent, std::move(texts)))
        return;
    storeSerialSettings(comport, comPortPath);
    loadSerialSettings(comport, comPortPath);
}
