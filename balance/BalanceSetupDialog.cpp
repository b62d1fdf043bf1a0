// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/BalanceSetupDialog.h"

#include "balance/BalanceProbe.h"
#include "i18n/WindowTexts.h"
#include "support/DesignScale.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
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

QString builtInSetupText(const QString &key) {
    if (const WindowTexts *form = findWindowTexts(QStringLiteral("Form1"))) {
        for (const StringTableKey &entry : form->strings) {
            if (entry.key == key)
                return entry.builtIn;
        }
    }
    return QString();
}

namespace {

const char *const kProtocolCaptionKeys[] = {"strPROTOCOL_STANDARD", "strPROTOCOL_SICS",
                                            "strPROTOCOL_UNIT_OMITTED", "strPROTOCOL_QUESTION_MARK",
                                            "strPROTOCOL_ST_US"};

} // namespace

BalanceSetupDialog::BalanceSetupDialog(const SerialSettings &settings, QWidget *parent, SetupTextLookup texts)
    : QDialog(parent)
    , _settings(settings)
    , _texts(std::move(texts)) {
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

    QStringList ports = availablePortNames();
    if (!ports.contains(settings.port))
        ports.prepend(settings.port); // the current port stays choosable even when it is not present
    _port = addList(QStringLiteral("Combo1"), ports, settings.port);
    form->addRow(text("strSETUP_PORT"), _port);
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
    const QStringList names = balanceProtocolNames();
    for (int i = 0; i < names.size(); ++i)
        _protocol->addItem(names[i] + QStringLiteral(" \u2013 ") + text(kProtocolCaptionKeys[i]), names[i]);
    _protocol->setCurrentIndex(std::max(0, _protocol->findData(balanceProtocolName(settings.protocol))));
    form->addRow(text("strSETUP_PROTOCOL"), _protocol);
    _requestCommand = new QLineEdit(settings.requestCommand, this);
    _requestCommand->setObjectName(QStringLiteral("Edit1"));
    _requestCommand->setMaxLength(SerialSettings::kMaxRequestCommandLength);
    _requestCommand->setPlaceholderText(QStringLiteral("SI, P"));
    form->addRow(text("strSETUP_REQUEST"), _requestCommand);
    _requestInterval = new QSpinBox(this);
    _requestInterval->setObjectName(QStringLiteral("Spin1"));
    _requestInterval->setRange(SerialSettings::kMinRequestMs, SerialSettings::kMaxRequestMs);
    _requestInterval->setSingleStep(100);
    _requestInterval->setValue(settings.requestIntervalMs);
    form->addRow(text("strSETUP_INTERVAL"), _requestInterval);

    // The live test.
    auto *testGroup = new QGroupBox(text("strSETUP_TEST_GROUP"), this);
    testGroup->setObjectName(QStringLiteral("GroupBox2"));
    auto *testLayout = new QVBoxLayout(testGroup);
    _testButton = new QPushButton(text("strSETUP_TEST_START"), testGroup);
    _testButton->setObjectName(QStringLiteral("btnTest"));
    _testButton->setAutoDefault(false);
    connect(_testButton, &QPushButton::clicked, this, [this] {
        if (testRunning())
            stopTest();
        else
            startTest();
    });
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
    _testTable->verticalHeader()->setDefaultSectionSize(_testTable->fontMetrics().height() + 6);
    _testTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _testTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    QFont fixed = _testTable->font();
    fixed.setFamily(QStringLiteral("monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    _testTable->setFont(fixed);
    _testTable->setMinimumSize(460, 170);
    testLayout->addWidget(_testButton, 0, Qt::AlignLeft);
    testLayout->addWidget(_testError);
    testLayout->addWidget(_testTable);

    _probe = new BalanceProbe(decimalSeparatorOf(QLocale()), this);
    connect(_probe, &BalanceProbe::lineRead, this,
            [this](const QByteArray &raw, const BalanceReading &reading) {
                addTestRow(escapeRawLine(raw), readAsText(reading));
            });
    connect(_probe, &BalanceProbe::noAnswer, this, [this] {
        BalanceReading silence;
        silence.status = ReadingStatus::NoAnswer;
        addTestRow(QString(), readAsText(silence));
    });
    connect(_probe, &BalanceProbe::failed, this, [this](const QString &error) {
        _testError->setText(_texts(QStringLiteral("strSETUP_PORT_ERROR")).arg(chosenSettings().port, error));
        _testButton->setText(_texts(QStringLiteral("strSETUP_TEST_START")));
    });
    _flushTimer = new QTimer(this);
    _flushTimer->setInterval(100);
    connect(_flushTimer, &QTimer::timeout, this, &BalanceSetupDialog::flushTestRows);
    // A changed setting takes effect in a running test at once.
    for (QComboBox *list : {_port, _baudRate, _dataBits, _stopBits, _parity, _flowControl, _protocol})
        connect(list, &QComboBox::currentIndexChanged, this, &BalanceSetupDialog::restartTestIfRunning);
    connect(_requestCommand, &QLineEdit::editingFinished, this, &BalanceSetupDialog::restartTestIfRunning);
    connect(_requestInterval, &QSpinBox::editingFinished, this, &BalanceSetupDialog::restartTestIfRunning);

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
    // 231 x 216 as designed, scaled to the font; larger fonts get the room they need.
    setFixedSize(DesignScale::of(this).toScreen(QSize(231, 216)).expandedTo(sizeHint()));
}

BalanceSetupDialog::~BalanceSetupDialog() {
    stopTest();
}

void BalanceSetupDialog::startTest() {
    _testError->clear();
    _testTable->setRowCount(0);
    _pendingRows.clear();
    const SerialSettings chosen = chosenSettings();
    if (!_probe->start(chosen)) {
        _testError->setText(
            _texts(QStringLiteral("strSETUP_PORT_ERROR")).arg(chosen.port, _probe->errorString()));
        return;
    }
    _testButton->setText(_texts(QStringLiteral("strSETUP_TEST_STOP")));
    _flushTimer->start();
}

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

void BalanceSetupDialog::addTestRow(const QString &received, const QString &readAs) {
    _pendingRows.append({received, readAs});
    if (_pendingRows.size() > kMaxTestRows)
        _pendingRows.removeFirst();
}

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
    const int excess = _testTable->rowCount() - kMaxTestRows;
    for (int i = 0; i < excess; ++i)
        _testTable->removeRow(0);
    _testTable->setUpdatesEnabled(true);
    _testTable->scrollToBottom();
}

QString BalanceSetupDialog::readAsText(const BalanceReading &reading) const {
    const auto text = [this](const char *key) {
        return _texts(QString::fromLatin1(key));
    };
    switch (reading.status) {
    case ReadingStatus::Stable:
    case ReadingStatus::Unstable: {
        const QChar separator = decimalSeparatorOf(QLocale());
        const WeightFieldUpdate update = weightFieldUpdateFor(reading.numberText, separator);
        if (update.outOfRange)
            return text("strREAD_OUT_OF_RANGE");
        if (!update.text)
            return text("strREAD_NO_VALUE");
        // A moving value without a unit is shown as the balance sent it; every other value in grams.
        const bool grams = reading.status == ReadingStatus::Stable || !reading.unit.isEmpty() ||
                           _protocol->currentData().toString() == QLatin1String("standard");
        return *update.text + (grams ? QStringLiteral(" g") : QString()) + QStringLiteral(" \u2013 ") +
               text(reading.status == ReadingStatus::Stable ? "strREAD_STABLE" : "strREAD_UNSTABLE");
    }
    case ReadingStatus::Overload:
        return text("strREAD_OVERLOAD");
    case ReadingStatus::Underload:
        return text("strREAD_UNDERLOAD");
    case ReadingStatus::BalanceError:
        return text("strREAD_ERROR");
    case ReadingStatus::UnitRefused:
        return text("strREAD_UNIT_REFUSED") + QStringLiteral(" (") + reading.unit + QLatin1Char(')');
    case ReadingStatus::Unreadable:
        return text("strREAD_UNREADABLE");
    case ReadingStatus::NoAnswer:
        return text("strREAD_NO_ANSWER");
    }
    return QString();
}

QComboBox *BalanceSetupDialog::addList(const QString &objectName, const QStringList &values,
                                       const QString &current) {
    auto *list = new QComboBox(this);
    list->setObjectName(objectName);
    list->setEditable(false);
    list->addItems(values);
    list->setCurrentIndex(std::max(0, static_cast<int>(values.indexOf(current))));
    return list;
}

void BalanceSetupDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

SerialSettings BalanceSetupDialog::chosenSettings() const {
    SerialSettings chosen = _settings;
    chosen.port = _port->currentText();
    chosen.baudRate = baudRateFromText(_baudRate->currentText());
    chosen.dataBits = dataBitsFromText(_dataBits->currentText());
    chosen.stopBits = stopBitsFromText(_stopBits->currentText());
    chosen.parity = parityFromText(_parity->currentText());
    chosen.flowControl = flowControlFromText(_flowControl->currentText());
    chosen.protocol =
        balanceProtocolFromName(_protocol->currentData().toString()).value_or(BalanceProtocol::Standard);
    chosen.requestCommand = sanitizedRequestCommand(_requestCommand->text());
    chosen.requestIntervalMs = _requestInterval->value();
    return chosen;
}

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

bool showBalanceSetupDialog(SerialSettings &settings, QWidget *parent, SetupTextLookup texts) {
    BalanceSetupDialog dialog(settings, parent, std::move(texts));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    settings = dialog.chosenSettings();
    return true;
}

void runBalanceSetup(SerialSettings &comport, const QString &comPortPath, QWidget *parent,
                     SetupTextLookup texts) {
    showBalanceSetupDialog(comport, parent, std::move(texts));
    storeSerialSettings(comport, comPortPath);
    loadSerialSettings(comport, comPortPath);
}
