// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ApplicationErrors.h"
#include "app/FaultList.h"
#include "app/GridTableView.h"
#include "app/MainWindow.h"
#include "app/QuarvelProgram.h"
#include "app/Ribbon.h"
#include "app/SoundCues.h"
#include "balance/BalanceSetupDialog.h"
#include "balance/PseudoTerminal.h"
#include "dialogs/AdditionalDataDialog.h"
#include "dialogs/BarcodeDialog.h"
#include "dialogs/DryWeightDialog.h"
#include "dialogs/EmptyWeightDialog.h"
#include "dialogs/NewMeasurementDialog.h"
#include "dialogs/WetWeightDialog.h"
#include "i18n/LanguageDispatcher.h"
#include "i18n/LanguageModule.h"
#include "store/MeasurementStore.h"
#include "store/Schema.h"
#include "support/ProgramFolders.h"
#include "tests/app/ProgramHome.h"
#include "tests/app/ProgramTest.h"
#include "tests/common/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>
#include <QtGui/qpa/qwindowsysteminterface.h>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// A balance in stream mode at serial pace: one byte a millisecond, lines back to back, on its own
// thread, whatever the program is doing.
class StreamingBalance {
public:
    explicit StreamingBalance(PseudoTerminal &pty)
        : _pty(pty) {}
    ~StreamingBalance() { stop(); }

    void send(const QByteArray &line) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _line = line;
        }
        if (!_thread.joinable())
            _thread = std::thread([this] { run(); });
    }
    void silence() { send(QByteArray()); }
    void stop() {
        _running = false;
        if (_thread.joinable())
            _thread.join();
    }

private:
    void run() {
        while (_running) {
            QByteArray line;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                line = _line;
            }
            if (line.isEmpty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            for (const char byte : line) {
                _pty.writeWithoutWaiting(QByteArray(1, byte)); // nobody reads between windows
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    PseudoTerminal &_pty;
    std::mutex _mutex;
    QByteArray _line;
    std::atomic<bool> _running{true};
    std::thread _thread;
};

// Where the keyboard goes now: the focused widget, or the active window; nothing when no window
// of the program is active, which is where a scanned barcode would get lost.
QWidget *keyboardTarget() {
    if (QWidget *focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

// The texts of every language in the shipped language file.
QHash<QString, QSet<QString>> textsByLanguage(const QString &path) {
    QHash<QString, QSet<QString>> texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    static const QRegularExpression entry(QStringLiteral("^[^#;\\[][^\\[]*\\[(de|en|it)\\]\\s*=\\s*(.*)$"));
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const auto match = entry.match(QString::fromUtf8(raw).trimmed());
        if (!match.hasMatch())
            continue;
        QString text = match.captured(2);
        if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
            text = text.mid(1, text.size() - 2);
        for (QString line : text.split(QStringLiteral("\\n")))
            texts[match.captured(1)].insert(line.remove(QLatin1Char('&')).trimmed());
    }
    return texts;
}

// What a window shows in words: its title, labels, buttons, and for the main window the actions,
// tabs and grid headers.
QStringList visibleTexts(QWidget *window) {
    QStringList texts{window->windowTitle()};
    for (auto *label : window->findChildren<QLabel *>()) {
        if (label->isVisible())
            texts << label->text();
    }
    for (auto *button : window->findChildren<QAbstractButton *>()) {
        if (button->isVisible())
            texts << button->text();
    }
    for (auto *action : window->findChildren<QAction *>())
        texts << action->text();
    if (auto *ribbon = window->findChild<Ribbon *>()) {
        for (int i = 0; i < ribbon->count(); ++i)
            texts << ribbon->tabCaption(i);
    }
    for (auto *view : window->findChildren<QTableView *>()) {
        if (!view->model())
            continue;
        for (int column = 0; column < view->model()->columnCount(); ++column)
            texts << view->model()->headerData(column, Qt::Horizontal).toString();
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            for (int column = 0; column < view->model()->columnCount(); ++column)
                texts << view->model()->index(row, column).data().toString();
        }
    }
    QStringList cleaned;
    for (QString text : std::as_const(texts)) {
        for (const QString &line : text.remove(QLatin1Char('&')).split(QLatin1Char('\n')))
            cleaned << line.trimmed();
    }
    return cleaned;
}

// Hears what the program plays.
class RecordingCues final : public SoundCues {
public:
    explicit RecordingCues(QStringList *heard)
        : _heard(heard) {}
    void play(Cue cue) override {
        *_heard << (cue == Cue::Saved ? QStringLiteral("saved") : QStringLiteral("refused"));
    }

private:
    QStringList *_heard;
};

} // namespace

// The program as a technician uses it at the bench: keyboard and scanner only, a balance that
// streams at serial pace, real message boxes closed with Enter or Esc, three languages.
class TestAtTheBench : public ProgramTest {
    Q_OBJECT

    QTemporaryDir _home;
    PseudoTerminal _pty;
    std::unique_ptr<StreamingBalance> _balance;
    QStringList _boxes;   // every message box shown, "<icon>: <text>"
    QStringList _buttons; // the buttons of those boxes
    QTimer _boxCloser;
    QTimer _watchdog;
    bool _answerYes = true;
    // Boxes stay open until the case closes them itself.
    bool _holdBoxes = false;
    int _serial = 0;
    QStringList _heard;   // the sounds played
    QStringList _windows; // every modal window that came up, by class, in order
    QPointer<QWidget> _lastModal;
    QStringList _saved; // every weighing saved: "<grams> balance" or "<grams> typed"

    QString barcode() { return QStringLiteral("B%1").arg(++_serial); }

    QVariantList row(const QString &dish, const QString &columns) {
        QSqlQuery query(QSqlDatabase::database(QStringLiteral("check")));
        query.prepare(QStringLiteral("SELECT %1 FROM Measurement WHERE Barcode_schale = ? ORDER BY ID DESC")
                          .arg(columns));
        query.addBindValue(dish);
        QVariantList values;
        if (query.exec() && query.next()) {
            for (int i = 0; columns.split(QLatin1Char(',')).size() > i; ++i)
                values << query.value(i);
        }
        return values;
    }

    void programMade() override {
        _form->setSoundCues(std::make_unique<RecordingCues>(&_heard));
        connect(_store, &MeasurementStore::weighingSaved, this,
                [this](Weighing, double grams, WeightSource source) {
                    _saved << QStringLiteral("%1 %2").arg(grams).arg(
                        source == WeightSource::TypedByHand ? "typed" : "balance");
                });
    }

    void startProgram(int language = 1) {
        // The language as chosen before this start ("Sprache" takes effect at the next one).
        writeFile(QDir(userSettingsFolder()).filePath(QStringLiteral("formsettings.ini")),
                  QStringLiteral("[Form1]\nLeft=0\nTop=0\nWidth=1047\nHeight=538\nWindowState=0\n"
                                 "dxBarCombo1.ItemIndex=%1\n")
                      .arg(language - 1)
                      .toUtf8());
        ProgramTest::startProgram();
        _form->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), _form);
    }

    // Presses a key where the keyboard is now; fails when no window of the program would get it.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *target = keyboardTarget();
        QVERIFY2(target, "no window is active: the key would go nowhere");
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    // Scans a barcode the way a scanner types it: fast, ending with Enter.
    void scan(const QString &text) {
        QWidget *target = keyboardTarget();
        QVERIFY2(target, "no window is active: the scan would go nowhere");
        QTest::keyClicks(target, text);
        QTest::keyClick(keyboardTarget(), Qt::Key_Return);
    }

    // One step of a command: once `ready` holds, `act` runs. Steps run from a timer in whatever
    // window's event loop is running, so an act never waits itself.
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };

    // A step for the modal window of type T once it is up with the keyboard.
    template <typename T>
    static Step up(const std::function<void(T *)> &act) {
        return {[] {
                    auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
                    return window && QApplication::activeWindow() == window && QApplication::focusWidget();
                },
                [act] {
                    act(qobject_cast<T *>(QApplication::activeModalWidget()));
                }};
    }

    // Runs a command by its short cut and its steps in order. Returns once the command has ended
    // with every step done, and checks that the main window has the keyboard again.
    void command(int key, Qt::KeyboardModifiers modifiers, const QList<Step> &steps = {}) {
        run([this, key, modifiers] { press(key, modifiers); }, steps);
    }

    void run(const std::function<void()> &start, const QList<Step> &steps) {
        auto pending = std::make_shared<QList<Step>>(steps);
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [pending] {
            if (!pending->isEmpty() && pending->first().ready())
                pending->takeFirst().act();
        });
        poll.start();
        start();
        QTRY_VERIFY2_WITH_TIMEOUT(
            pending->isEmpty() && !QApplication::activeModalWidget(),
            qPrintable(QStringLiteral("%1 steps left; open: %2; boxes: %3")
                           .arg(pending->size())
                           .arg(QApplication::activeModalWidget()
                                    ? QApplication::activeModalWidget()->metaObject()->className()
                                    : "none")
                           .arg(_boxes.join(u'|'))),
            10000);
        poll.stop();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget *>(_form), 2000);
        QVERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == _form);
    }

    Step scanInto(const QString &text) {
        return {[] {
                    return QApplication::activeModalWidget() && QApplication::activeWindow() &&
                           QApplication::focusWidget();
                },
                [this, text] {
                    scan(text);
                }};
    }

    // "Neu": scan, Enter; the empty weight comes from the balance.
    void newDish(const QString &dish) {
        command(Qt::Key_N, Qt::ControlModifier,
                {up<NewMeasurementDialog>([this, dish](NewMeasurementDialog *) { scan(dish); })});
    }

    // "Nass": scan, Enter; the sample name, Tab; the wet weight from the balance.
    void wetDish(const QString &dish, const QString &name) {
        command(Qt::Key_N, Qt::AltModifier,
                {up<BarcodeDialog>([this, dish](BarcodeDialog *) { scan(dish); }),
                 up<WetWeightDialog>([name](WetWeightDialog *window) {
                     QCOMPARE(QApplication::focusWidget(), window->sampleNameEdit);
                     QTest::keyClicks(window->sampleNameEdit, name);
                     QTest::keyClick(window->sampleNameEdit, Qt::Key_Tab);
                 })});
    }

    void dryDish(const QString &dish) {
        command(Qt::Key_T, Qt::AltModifier,
                {up<BarcodeDialog>([this, dish](BarcodeDialog *) { scan(dish); })});
    }

    // A scan as the window system delivers it: keys queued for `window`, the window that had the
    // keyboard when the scanner began.
    static void typeIntoWindow(QWindow *window, const QString &text) {
        const auto type = [window](int key, const QString &typed) {
            for (const QEvent::Type press : {QEvent::KeyPress, QEvent::KeyRelease})
                QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    window, press, key, Qt::NoModifier, typed);
        };
        for (const QChar character : text)
            type(character.toUpper().unicode(), QString(character));
        type(Qt::Key_Return, QStringLiteral("\r"));
    }

    // A barcode scanned into the main window, and the steps of what it opens.
    void scanned(const QString &dish, const QList<Step> &steps = {}) {
        run([this, dish] { scan(dish); }, steps);
    }

    // The wet window's sample name, scanned, then Tab: the balance's next value is saved.
    static Step named(const QString &name) {
        return up<WetWeightDialog>([name](WetWeightDialog *window) {
            QCOMPARE(QApplication::focusWidget(), window->sampleNameEdit);
            QTest::keyClicks(window->sampleNameEdit, name);
            QTest::keyClick(window->sampleNameEdit, Qt::Key_Tab);
        });
    }

    // A step once the modal window of type T is up and `ready` holds for it.
    template <typename T>
    static Step when(const std::function<bool(T *)> &ready, const std::function<void(T *)> &act) {
        return {[ready] {
                    auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
                    return window && QApplication::activeWindow() == window && ready(window);
                },
                [act] {
                    act(qobject_cast<T *>(QApplication::activeModalWidget()));
                }};
    }

private slots:
    void initTestCase() {
        QVERIFY(prepareProgramHome(_home));
        writeFile(_home.filePath(QStringLiteral("comport.ini")),
                  "[]\nPort=" + _pty.portName().toUtf8() + "\n");
        QDir().mkpath(userSettingsFolder());
        setMessageService(std::make_shared<MessageBoxService>());
        _balance = std::make_unique<StreamingBalance>(_pty);

        // The technician reads every box and closes it from the keyboard: Enter, or Esc for No, again
        // until it goes (a fault's box takes no key for a moment).
        _boxCloser.setInterval(20);
        connect(&_boxCloser, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            // A window counts once, though under load the modal one may read as none for a moment.
            if (modal && modal != _lastModal) {
                _windows << QString::fromLatin1(modal->metaObject()->className());
                _lastModal = modal;
            }
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box || !box->isVisible())
                return;
            const bool question = box->standardButtons().testFlag(QMessageBox::No);
            if (!box->property("seen").toBool()) {
                box->setProperty("seen", true);
                for (auto *button : box->buttons())
                    _buttons << button->text().remove(QLatin1Char('&'));
                _boxes << QStringLiteral("%1: %2").arg(
                    question ? QStringLiteral("question") : QStringLiteral("box"), box->text());
            }
            if (!_holdBoxes)
                QTest::keyClick(box, question && !_answerYes ? Qt::Key_Escape : Qt::Key_Return);
        });
        _boxCloser.start();
    }

    void init() {
        // A case that fails inside a window must not leave the window open for ever.
        _watchdog.setSingleShot(true);
        _watchdog.setInterval(60000);
        connect(&_watchdog, &QTimer::timeout, this, [] {
            while (QWidget *window = QApplication::activeModalWidget())
                window->close();
        });
        _watchdog.start();
        _boxes.clear();
        _buttons.clear();
        _heard.clear();
        _windows.clear();
        _saved.clear();
        _answerYes = true;
        _holdBoxes = false;
        _balance->silence();
        startProgram();
    }

    void cleanup() {
        _watchdog.stop();
        _watchdog.disconnect();
        _balance->silence();
        stopProgram();
    }

    void cleanupTestCase() {
        _balance.reset();
        setMessageService(nullptr);
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    // A balance that says its value still moves: the window shows the value greyed, never saves it,
    // not by itself and not on Enter, and takes the weight once the balance has settled.
    void movingValueIsNeverSaved() {
        writeFile(_home.filePath(QStringLiteral("comport.ini")),
                  "[]\nPort=" + _pty.portName().toUtf8() + "\nProtocol=sics\n");
        _balance->send("S D      31.000 g\r\n");
        const QString dish = QStringLiteral("M%1").arg(++_serial); // not among the "B" dishes others count
        QElapsedTimer shownFor;
        const auto window = [] {
            return qobject_cast<EmptyWeightDialog *>(QApplication::activeModalWidget());
        };
        command(Qt::Key_N, Qt::ControlModifier,
                {up<NewMeasurementDialog>([&](NewMeasurementDialog *) { scan(dish); }),
                 {[&] {
                      // Many ticks of the save timer pass while the moving value is shown.
                      EmptyWeightDialog *w = window();
                      if (!w || w->valueEdit->text() != QLocale().toString(31.0, 'f', 3))
                          return false;
                      if (!shownFor.isValid())
                          shownFor.start();
                      return shownFor.elapsed() > 1000 && QApplication::activeWindow() == w;
                  },
                  [&] {
                      EmptyWeightDialog *w = window();
                      QVERIFY(w->valueEdit->property(WeighingDialog::kUnstableProperty).toBool());
                      QCOMPARE(w->errorLabel->text(), QStringLiteral("Die Waage ist noch nicht stabil."));
                      QCOMPARE(w->valueEdit->palette().color(QPalette::Text),
                               unstableTextColor(QColor(0x80, 0x80, 0x80),
                                                 w->valueEdit->palette().color(QPalette::Base)));
                      QVERIFY(row(dish, QStringLiteral("Leergewicht")).value(0).toDouble() != 31.0);
                      if (qEnvironmentVariableIsSet("QUARVEL_WEIGHING_SCREENSHOT"))
                          w->grab().save(qEnvironmentVariable("QUARVEL_WEIGHING_SCREENSHOT"));
                      QTest::keyClick(w->valueEdit, Qt::Key_Return); // the user insists
                  }},
                 {[&] { return !_boxes.isEmpty() && window() && QApplication::activeWindow() == window(); },
                  [&] {
                      QVERIFY(row(dish, QStringLiteral("Leergewicht")).value(0).toDouble() != 31.0);
                      _balance->send("S S      32.000 g\r\n");
                  }}});
        QCOMPARE(_boxes, QStringList{QStringLiteral("box: Die Waage ist noch nicht stabil.")});
        QCOMPARE(row(dish, QStringLiteral("Leergewicht")).value(0).toDouble(), 32.0);
        writeFile(_home.filePath(QStringLiteral("comport.ini")),
                  "[]\nPort=" + _pty.portName().toUtf8() + "\n");
    }

    // Fifty dishes in a row with a balance streaming 25 g: every empty weight is the balance's,
    // never the tail of a line that was on the wire when the window opened.
    void fiftyDishesTakeOnlyTheBalancesWeight() {
        _balance->send("ST,+00025.000  g\r\n");
        QStringList dishes;
        for (int i = 0; i < 50; ++i) {
            dishes << barcode();
            newDish(dishes.last());
            if (QTest::currentTestFailed())
                return;
        }
        QSqlQuery query(QSqlDatabase::database(QStringLiteral("check")));
        QVERIFY(query.exec(QStringLiteral("SELECT Barcode_schale, Status, Leergewicht FROM Measurement "
                                          "WHERE Barcode_schale LIKE 'B%'")));
        QStringList wrong;
        int rows = 0;
        while (query.next()) {
            ++rows;
            if (query.value(1).toInt() != 2 || query.value(2).toDouble() != 25.0)
                wrong << query.value(0).toString() + QLatin1Char('=') + query.value(2).toString();
        }
        QCOMPARE(rows, 50);
        QCOMPARE(wrong, QStringList());
        QVERIFY2(_boxes.isEmpty(), qPrintable(_boxes.join(u'|')));
        // The grid shows the last new row.
        GridTableView *grid = _form->activeView;
        const int y = grid->rowViewportPosition(grid->currentIndex().row());
        QVERIFY2(y >= 0 && y + grid->rowHeight(grid->currentIndex().row()) <= grid->viewport()->height(),
                 qPrintable(QString::number(y)));
    }

    // A balance that sends an identity, a tare or a plain number before each weight, or ends its
    // lines with CR or LF alone, or a line garbled into another weight now and then, under the
    // default reading: every empty weight is the weight.
    void onlyTheWeightIsEverSaved_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::newRow("identity line first") << QByteArray("LAB-0123\r\nST,+00025.000  g\r\n");
        QTest::newRow("identity of digits first") << QByteArray("0000000\r\nST,+00025.000  g\r\n");
        QTest::newRow("tare line first") << QByteArray("ST,TR,+0010.000  g\r\nST,+00025.000  g\r\n");
        QTest::newRow("csv with identity, date, time")
            << QByteArray("LAB-0123,2004/07/01,12:34:56,ST,+0025.0000,  g\r\n");
        QTest::newRow("22 characters, tare first")
            << QByteArray("T     +    10.000 g  \r\nN     +    25.000 g  \r\n");
        QTest::newRow("CR alone") << QByteArray("ST,+00025.000  g\r");
        QTest::newRow("LF alone") << QByteArray("ST,+00025.000  g\n");
        QTest::newRow("kg") << QByteArray("ST,+00000.025 kg\r\n");
        // What an overrun leaves of two lines: the head of one and the unit of the next.
        QTest::newRow("a line spliced from two")
            << QByteArray("ST,+00025.000 kg\r\nST,+00025.000  g\r\nST,+00025.000  g\r\n");
    }

    void onlyTheWeightIsEverSaved() {
        QFETCH(QByteArray, lines);
        _balance->send(lines);
        QStringList dishes;
        for (int i = 0; i < 3; ++i) {
            dishes << barcode();
            newDish(dishes.last());
            if (QTest::currentTestFailed())
                return;
        }
        for (const QString &dish : std::as_const(dishes))
            QCOMPARE(row(dish, QStringLiteral("Leergewicht")).value(0).toDouble(), 25.0);
        QCOMPARE(_boxes, QStringList());
    }

    // The balance's number is saved as the balance sent it; the field shows it rounded.
    void theBalancesNumberIsSavedNotItsDisplay() {
        writeFile(_home.filePath(QStringLiteral("comport.ini")),
                  "[]\nPort=" + _pty.portName().toUtf8() + "\nProtocol=sics\n");
        const auto restore = qScopeGuard([this] {
            writeFile(_home.filePath(QStringLiteral("comport.ini")),
                      "[]\nPort=" + _pty.portName().toUtf8() + "\n");
        });
        _balance->send("S S     12.3456 g\r\n");
        const QString dish = barcode();
        newDish(dish);
        QCOMPARE(row(dish, QStringLiteral("Leergewicht")).value(0).toDouble(), 12.3456);
    }

    // A dish whose empty weighing was cancelled is taken up again by "Neu" and goes to the end.
    void cancelledDishIsFinishedEndToEnd() {
        const QString dish = barcode();
        command(Qt::Key_N, Qt::ControlModifier,
                {up<NewMeasurementDialog>([this, dish](NewMeasurementDialog *) { scan(dish); }),
                 up<EmptyWeightDialog>([](EmptyWeightDialog *window) {
                     // Only the keyboard: to "Abbrechen" and press it.
                     for (int i = 0; i < 5 && QApplication::focusWidget() !=
                                                  static_cast<QWidget *>(window->cancelButton);
                          ++i)
                         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                     QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
                 })});
        QCOMPARE(row(dish, QStringLiteral("Status")).value(0).toInt(), 1);
        _balance->send("ST,+00010.000  g\r\n");
        newDish(dish);
        QCOMPARE(row(dish, QStringLiteral("Status, Leergewicht")), (QVariantList{2, 10.0}));
        _balance->send("ST,+00020.000  g\r\n");
        wetDish(dish, QStringLiteral("Weizen"));
        QCOMPARE(row(dish, QStringLiteral("Status, Nassgewicht, Probename")),
                 (QVariantList{3, 20.0, QStringLiteral("Weizen")}));
        _balance->send("ST,+00015.000  g\r\n");
        dryDish(dish);
        QCOMPARE(row(dish, QStringLiteral("Status, Trockengewicht")), (QVariantList{4, 15.0}));
        QCOMPARE(_boxes, QStringList());
        // A finished dish is no dead end either: its barcode starts a new measurement.
        QVERIFY(!_store->activeModel()->dataSet()->locate(QStringLiteral("Barcode_schale"), dish));
    }

    // After every path that ends in a message box the main window has the keyboard again, so the
    // next scan lands in it.
    void keyboardComesBackAfterEveryMessage_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("existing barcode") << "existing"
                                          << "box: Barcode existiert bereits.";
        QTest::newRow("unknown barcode")
            << "unknown"
            << "box: Barcode konnte nicht gefunden werden. Benutzeraktion wird abgebrochen.";
        QTest::newRow("wet weight missing") << "no wet weight"
                                            << "box: Nassgewicht ist nicht gesetzt.";
        QTest::newRow("implausible results") << "implausible"
                                             << "box: Fehler:";
        QTest::newRow("overwrite answered No") << "overwrite no"
                                               << "question: Wollen Sie die bestehenden Werte überschreiben?";
        QTest::newRow("language chosen")
            << "language"
            << "box: Die gewählte Sprache gilt ab dem nächsten Start von Quarvel.";
    }

    void keyboardComesBackAfterEveryMessage() {
        QFETCH(QString, path);
        QFETCH(QString, message);
        const QString dish = barcode();
        // Every path starts with a dish on the list, so "Zusatzdaten" below has a row to open.
        _balance->send("ST,+00010.000  g\r\n");
        newDish(dish);
        if (path == QLatin1String("implausible") || path == QLatin1String("overwrite no")) {
            _balance->send("ST,+00020.000  g\r\n");
            wetDish(dish, QStringLiteral("Erde"));
        }
        _boxes.clear();
        if (path == QLatin1String("existing")) {
            newDish(dish);
        } else if (path == QLatin1String("unknown")) {
            dryDish(QStringLiteral("nowhere"));
        } else if (path == QLatin1String("no wet weight")) {
            dryDish(dish);
        } else if (path == QLatin1String("implausible")) {
            _balance->send("ST,+00025.000  g\r\n");
            dryDish(dish);
        } else if (path == QLatin1String("language")) {
            emit _form->languageCombo->activated(1);
            QTRY_VERIFY(!_boxes.isEmpty());
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(_form));
        } else if (path == QLatin1String("overwrite no")) {
            _answerYes = false;
            _balance->send("ST,+00021.000  g\r\n");
            wetDish(dish, QStringLiteral("Erde 2"));
            QCOMPARE(row(dish, QStringLiteral("Nassgewicht, Probename")),
                     (QVariantList{20.0, QStringLiteral("Erde")}));
        }
        QVERIFY2(!_boxes.isEmpty() && _boxes.first().startsWith(message), qPrintable(_boxes.join(u'|')));
        // "Zusatzdaten" by its access key, and back.
        command(Qt::Key_Z, Qt::AltModifier, {up<AdditionalDataDialog>([](AdditionalDataDialog *window) {
                    window->closeButton->click();
                })});
        // And the next scan lands: "Neu" opens its prompt from the keyboard.
        command(Qt::Key_N, Qt::ControlModifier, {up<NewMeasurementDialog>([](NewMeasurementDialog *prompt) {
                    prompt->cancelButton->click();
                })});
    }

    // A dish scanned before it lies on the balance: 0.000 g is no empty weight. The window says so,
    // saves nothing and takes the dish's weight once it is there; the refusal sounds and stays
    // listed in the main window until that save.
    void dishScannedBeforeItIsOnTheBalanceSavesItsRealWeight() {
        _balance->send("ST,+00000.000  g\r\n");
        const QString dish = barcode();
        command(Qt::Key_N, Qt::ControlModifier,
                {up<NewMeasurementDialog>([&](NewMeasurementDialog *) { scan(dish); }),
                 when<EmptyWeightDialog>(
                     [](EmptyWeightDialog *window) { return !window->errorLabel->text().isEmpty(); },
                     [&](EmptyWeightDialog *window) {
                         QCOMPARE(window->errorLabel->text(),
                                  QStringLiteral("0.000 g: Es liegt keine Schale auf der Waage "
                                                 "(mindestens 0.100 g)."));
                         QCOMPARE(window->dishLabel->text(), QStringLiteral("Schale ") + dish);
                         QCOMPARE(window->stepLabel->text(), QStringLiteral("Leergewicht wiegen"));
                         // Many lines and ticks later: still nothing saved, told once.
                         QTest::qWait(700);
                         QVERIFY(window->isVisible());
                         QVERIFY(row(dish, QStringLiteral("Leergewicht")).value(0).isNull());
                         QCOMPARE(_heard, QStringList{QStringLiteral("refused")});
                         QCOMPARE(_form->faultList->faults().size(), 1);
                         _balance->send("ST,+00025.000  g\r\n");
                     })});
        QCOMPARE(row(dish, QStringLiteral("Status, Leergewicht")), (QVariantList{2, 25.0}));
        QCOMPARE(_saved, QStringList{QStringLiteral("25 balance")});
        QCOMPARE(_heard, (QStringList{QStringLiteral("refused"), QStringLiteral("saved")}));
        QCOMPARE(_form->faultList->faults(), QStringList());
        QCOMPARE(_boxes, QStringList());
    }

    // A barcode scanned twice right after the wet weighing opens "Trocken" while the wet sample
    // still lies on the balance: a weight no lighter, or only drifting a few milligrams below the
    // wet one, is no dry weight. The window says so and saves nothing until the dried sample is there.
    void wetSampleStillOnTheBalanceIsNoDryWeight_data() {
        QTest::addColumn<QByteArray>("reading");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("the same reading")
            << QByteArray("ST,+00020.000  g\r\n")
            << QStringLiteral("20.000 g: kaum leichter als das Nassgewicht 20.000 g (weniger als 0.010 g "
                              "Verlust). Liegt noch die nasse Probe auf der Waage?");
        QTest::newRow("drifting 3 mg below")
            << QByteArray("ST,+00019.997  g\r\n")
            << QStringLiteral("19.997 g: kaum leichter als das Nassgewicht 20.000 g (weniger als 0.010 g "
                              "Verlust). Liegt noch die nasse Probe auf der Waage?");
    }

    void wetSampleStillOnTheBalanceIsNoDryWeight() {
        QFETCH(QByteArray, reading);
        QFETCH(QString, refusal);
        const QString dish = barcode();
        _balance->send("ST,+00010.000  g\r\n");
        scanned(dish);
        _balance->send("ST,+00020.000  g\r\n");
        scanned(dish, {named(QStringLiteral("Roggen"))});
        _balance->send(reading);
        _heard.clear();
        scanned(dish, {when<DryWeightDialog>(
                          [](DryWeightDialog *window) { return !window->errorLabel->text().isEmpty(); },
                          [&](DryWeightDialog *window) {
                              QCOMPARE(window->errorLabel->text(), refusal);
                              QTest::qWait(500);
                              QVERIFY(window->isVisible());
                              QVERIFY(row(dish, QStringLiteral("Trockengewicht")).value(0).isNull());
                              _balance->send("ST,+00017.000  g\r\n");
                          })});
        const QVariantList done = row(dish, QStringLiteral("Status, Trockengewicht, Wassergehalt"));
        QCOMPARE(done.value(0).toInt(), 4);
        QCOMPARE(done.value(1).toDouble(), 17.0);
        QVERIFY(qAbs(done.value(2).toDouble() - 30.0) < 1e-9);
        QCOMPARE(_heard, (QStringList{QStringLiteral("refused"), QStringLiteral("saved")}));
        QVERIFY2(_boxes.isEmpty(), qPrintable(_boxes.join(QLatin1Char('\n'))));
    }

    // A weight typed by hand stays while the balance keeps sending other values; Enter saves it,
    // marked as typed. Emptied, the field takes the balance's values again.
    void typedWeightStaysWhileTheBalanceMoves_data() {
        QTest::addColumn<bool>("emptied");
        QTest::newRow("Enter saves the typed weight") << false;
        QTest::newRow("emptied, the balance's weight") << true;
    }

    void typedWeightStaysWhileTheBalanceMoves() {
        QFETCH(bool, emptied);
        _balance->send("ST,+00000.000  g\r\n");
        const QString dish = barcode();
        QElapsedTimer moving;
        command(Qt::Key_N, Qt::ControlModifier,
                {up<NewMeasurementDialog>([&](NewMeasurementDialog *) { scan(dish); }),
                 up<EmptyWeightDialog>([&](EmptyWeightDialog *window) {
                     QTest::keyClick(window->valueEdit, Qt::Key_A, Qt::ControlModifier);
                     QTest::keyClicks(window->valueEdit, QStringLiteral("12.5"));
                     _balance->send("ST,+00025.000  g\r\nST,+00026.000  g\r\n");
                     moving.start();
                 }),
                 when<EmptyWeightDialog>(
                     [&](EmptyWeightDialog *) { return moving.elapsed() > 1000; },
                     [&](EmptyWeightDialog *window) {
                         QCOMPARE(window->valueEdit->text(), QStringLiteral("12.5"));
                         QVERIFY(row(dish, QStringLiteral("Leergewicht")).value(0).isNull());
                         if (emptied) {
                             QTest::keyClick(window->valueEdit, Qt::Key_A, Qt::ControlModifier);
                             QTest::keyClick(window->valueEdit, Qt::Key_Backspace);
                         } else {
                             QTest::keyClick(window->valueEdit, Qt::Key_Return);
                         }
                     })});
        const double stored = row(dish, QStringLiteral("Leergewicht")).value(0).toDouble();
        if (emptied) {
            QVERIFY2(stored == 25.0 || stored == 26.0, qPrintable(QString::number(stored)));
            QCOMPARE(_saved, QStringList{QStringLiteral("%1 balance").arg(stored)});
        } else {
            QCOMPARE(stored, 12.5);
            QCOMPARE(_saved, QStringList{QStringLiteral("12.5 typed")});
        }
        QCOMPARE(_boxes, QStringList());
    }

    // A weight below the minimum typed by hand is saved only after one question.
    void typedWeightBelowTheMinimumAsksOnce_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes saves it") << true;
        QTest::newRow("No keeps the window") << false;
    }

    void typedWeightBelowTheMinimumAsksOnce() {
        QFETCH(bool, yes);
        _answerYes = yes;
        const QString dish = barcode();
        QList<Step> steps{up<NewMeasurementDialog>([&](NewMeasurementDialog *) { scan(dish); }),
                          up<EmptyWeightDialog>([](EmptyWeightDialog *window) {
                              QTest::keyClicks(window->valueEdit, QStringLiteral("0.05"));
                              QTest::keyClick(window->valueEdit, Qt::Key_Return);
                          })};
        if (!yes) {
            steps << when<EmptyWeightDialog>([this](EmptyWeightDialog *) { return !_boxes.isEmpty(); },
                                             [](EmptyWeightDialog *window) {
                                                 QCOMPARE(QApplication::focusWidget(), window->valueEdit);
                                                 QCOMPARE(window->valueEdit->selectedText(),
                                                          QStringLiteral("0.05"));
                                                 QTest::keyClick(window->valueEdit, Qt::Key_Escape);
                                             });
        }
        command(Qt::Key_N, Qt::ControlModifier, steps);
        QCOMPARE(_boxes, QStringList{QStringLiteral("question: Das Leergewicht 0.050 g liegt unter dem "
                                                    "Mindestgewicht von 0.100 g. Trotzdem speichern?")});
        const QVariantList stored = row(dish, QStringLiteral("Status, Leergewicht"));
        if (yes) {
            QCOMPARE(stored, (QVariantList{2, 0.05}));
            QCOMPARE(_saved, QStringList{QStringLiteral("0.05 typed")});
        } else {
            QCOMPARE(stored.value(0).toInt(), 1);
            QVERIFY(stored.value(1).isNull());
        }
    }

    // Scans alone walk three dishes through every step, in the order a busy bench takes them: each
    // scan into the main window opens the step the dish waits for.
    void oneScanWalksThreeDishesThroughEveryStep() {
        const QString a = barcode();
        const QString b = barcode();
        const QString c = barcode();
        _balance->send("ST,+00010.000  g\r\n");
        scanned(a);
        _balance->send("ST,+00011.000  g\r\n");
        scanned(b);
        _balance->send("ST,+00020.000  g\r\n");
        scanned(a, {named(QStringLiteral("Weizen"))});
        _balance->send("ST,+00012.000  g\r\n");
        scanned(c);
        _balance->send("ST,+00021.000  g\r\n");
        scanned(b, {named(QStringLiteral("Gerste"))});
        _balance->send("ST,+00015.000  g\r\n");
        // While the dry window still shows its results the scanner goes on with the next dish.
        QString results;
        scanned(a, {when<DryWeightDialog>(
                        [](DryWeightDialog *window) { return window->resultLabel->isVisible(); },
                        [&](DryWeightDialog *window) {
                            results = window->resultLabel->text();
                            typeIntoWindow(window->windowHandle(), c);
                        }),
                    named(QStringLiteral("Hafer"))});
        _balance->send("ST,+00016.000  g\r\n");
        scanned(b);
        _balance->send("ST,+00013.500  g\r\n");
        scanned(c);
        for (const QString &dish : {a, b, c}) {
            const QVariantList done = row(dish, QStringLiteral("Status, Wassergehalt"));
            QCOMPARE(done.value(0).toInt(), 4);
            QVERIFY(qAbs(done.value(1).toDouble() - 50.0) < 1e-9);
        }
        QCOMPARE(results,
                 QStringLiteral("Wassergehalt: 50.00 %\nFeuchte: 100.00 %\nTrockensubstanz: 50.00 %\n"
                                "Plausibel: Die Messung ist abgeschlossen."));
        const QString empty = QStringLiteral("EmptyWeightDialog");
        const QString wet = QStringLiteral("WetWeightDialog");
        const QString dry = QStringLiteral("DryWeightDialog");
        QVERIFY2(_boxes.isEmpty(), qPrintable(_boxes.join(QLatin1Char('\n'))));
        QCOMPARE(_windows.join(QLatin1Char(' ')),
                 (QStringList{empty, empty, wet, empty, wet, dry, wet, dry, dry}.join(QLatin1Char(' '))));
        QCOMPARE(_heard.count(QStringLiteral("saved")), 9);
    }

    // Keys typed slowly into the main window are no scan: nothing opens, nothing is created.
    void slowTypingIsNoScan() {
        // A barcode no other test has created (the dishes are numbered B1, B2, ...).
        const QString typed = QStringLiteral("S77");
        QTest::keyClicks(keyboardTarget(), typed, Qt::NoModifier, 150);
        QTest::keyClick(keyboardTarget(), Qt::Key_Return);
        QTest::qWait(300);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(row(typed, QStringLiteral("ID")), QVariantList());
    }

    // A scan that follows an access key at once is typed while the barcode prompt opens; until the
    // prompt has the keyboard its keys are still addressed to the main window. None is lost, and
    // they go to the prompt of the command the technician chose.
    void scanRightAfterAnAccessKeyIsKept_data() {
        QTest::addColumn<int>("delay");
        QTest::newRow("5 ms") << 5;
        QTest::newRow("20 ms") << 20;
        QTest::newRow("50 ms") << 50;
    }

    void scanRightAfterAnAccessKeyIsKept() {
        QFETCH(int, delay);
        const QString dish = barcode();
        _balance->send("ST,+00010.000  g\r\n");
        newDish(dish);
        _balance->silence();
        QWindow *main = _form->windowHandle();
        // What the window system does in that moment: it queues the keys for the window it last
        // gave the keyboard to.
        QTimer::singleShot(delay, this, [main, dish] { typeIntoWindow(main, dish); });
        QString weighed;
        run([main] { QTest::keyClick(main, Qt::Key_N, Qt::AltModifier); },
            {up<WetWeightDialog>([&](WetWeightDialog *window) {
                weighed = _store->activeValue(MeasurementFieldId::Barcode).asString();
                window->cancelButton->click();
            })});
        QCOMPARE(weighed, dish);
        QCOMPARE(_boxes, QStringList());
    }

    // The box of a fault takes no key for a moment: the scanner's next Enter, right after it
    // opened, leaves it on screen. Closed, the fault stays listed in the main window until the
    // next weighing is saved.
    void faultMessageSurvivesAnImmediateEnter() {
        const QString dish = barcode();
        _balance->send("ST,+00010.000  g\r\n");
        newDish(dish);
        _balance->silence();
        _heard.clear();
        _holdBoxes = true;
        command(Qt::Key_N, Qt::ControlModifier,
                {up<NewMeasurementDialog>([&](NewMeasurementDialog *) { scan(dish); }),
                 when<QMessageBox>([](QMessageBox *) { return true; },
                                   [this](QMessageBox *box) {
                                       QTest::keyClick(box, Qt::Key_Return);
                                       QTest::qWait(50);
                                       QVERIFY(box->isVisible());
                                       QCOMPARE(_form->faultList->faults().size(), 1);
                                       QVERIFY(_form->faultList->faults().first().endsWith(
                                           QStringLiteral(" Barcode existiert bereits.")));
                                       // Seen: now Enter closes it.
                                       QTest::qWait(MessageBoxService::kFaultKeyGuardMs);
                                       QTest::keyClick(box, Qt::Key_Return);
                                   })});
        QCOMPARE(_boxes, QStringList{QStringLiteral("box: Barcode existiert bereits.")});
        QCOMPARE(_heard, QStringList{QStringLiteral("refused")});
        QCOMPARE(_form->faultList->faults().size(), 1);
        QVERIFY(_form->faultList->text().contains(QStringLiteral("Zuletzt gemeldet: ")));
        _holdBoxes = false;
        _balance->send("ST,+00011.000  g\r\n");
        newDish(barcode());
        QCOMPARE(_form->faultList->faults(), QStringList());
        QVERIFY(_form->faultList->text().isEmpty());
    }

    // Esc cancels every weighing window, and a cancelled weighing writes nothing.
    void escapeInEveryWeighingWindowWritesNothing_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("empty weight") << "empty";
        QTest::newRow("wet weight") << "wet";
        QTest::newRow("dry weight") << "dry";
    }

    void escapeInEveryWeighingWindowWritesNothing() {
        QFETCH(QString, step);
        const QString dish = barcode();
        if (step != QLatin1String("empty")) {
            _balance->send("ST,+00010.000  g\r\n");
            newDish(dish);
        }
        if (step == QLatin1String("dry")) {
            _balance->send("ST,+00020.000  g\r\n");
            wetDish(dish, QStringLiteral("Klee"));
        }
        const QVariantList before =
            row(dish, QStringLiteral("Status, Leergewicht, Nassgewicht, Probename, Trockengewicht"));
        _saved.clear();
        // The balance keeps sending: 0.000 g where it would be saved at once, a real weight in the
        // wet window, which waits for the sample name.
        _balance->send(step == QLatin1String("wet") ? "ST,+00030.000  g\r\n" : "ST,+00000.000  g\r\n");
        const auto escape = [](QWidget *) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        };
        if (step == QLatin1String("empty")) {
            command(Qt::Key_N, Qt::ControlModifier,
                    {up<NewMeasurementDialog>([&](NewMeasurementDialog *) { scan(dish); }),
                     when<EmptyWeightDialog>(
                         [](EmptyWeightDialog *w) { return !w->errorLabel->text().isEmpty(); }, escape)});
        } else if (step == QLatin1String("wet")) {
            command(Qt::Key_N, Qt::AltModifier,
                    {up<BarcodeDialog>([&](BarcodeDialog *) { scan(dish); }),
                     up<WetWeightDialog>([](WetWeightDialog *window) {
                         QTest::keyClicks(window->sampleNameEdit, QStringLiteral("Raps"));
                         QTest::qWait(300);
                         QTest::keyClick(window->sampleNameEdit, Qt::Key_Escape);
                     })});
        } else {
            command(Qt::Key_T, Qt::AltModifier,
                    {up<BarcodeDialog>([&](BarcodeDialog *) { scan(dish); }),
                     when<DryWeightDialog>(
                         [](DryWeightDialog *w) { return !w->errorLabel->text().isEmpty(); }, escape)});
        }
        if (step == QLatin1String("empty")) {
            QCOMPARE(row(dish, QStringLiteral("Status")).value(0).toInt(), 1);
            QVERIFY(row(dish, QStringLiteral("Leergewicht")).value(0).isNull());
        } else {
            QCOMPARE(row(dish, QStringLiteral("Status, Leergewicht, Nassgewicht, Probename, Trockengewicht")),
                     before);
        }
        QCOMPARE(_saved, QStringList());
        QCOMPARE(_boxes, QStringList());
    }

    // "Nass" on a dish that still waits for its empty weight is refused at the barcode, before a
    // name is typed; one scan takes the dish to its empty weighing instead.
    void wetOnADishWithoutItsTareIsRefusedAtTheBarcode() {
        const QString dish = barcode();
        command(Qt::Key_N, Qt::ControlModifier,
                {up<NewMeasurementDialog>([&](NewMeasurementDialog *) { scan(dish); }),
                 up<EmptyWeightDialog>(
                     [](EmptyWeightDialog *window) { QTest::keyClick(window->valueEdit, Qt::Key_Escape); })});
        _windows.clear();
        command(Qt::Key_N, Qt::AltModifier, {up<BarcodeDialog>([&](BarcodeDialog *) { scan(dish); })});
        QCOMPARE(_boxes, QStringList{QStringLiteral("box: Leergewicht ist nicht gesetzt")});
        QVERIFY2(!_windows.contains(QStringLiteral("WetWeightDialog")), qPrintable(_windows.join(u',')));
        _balance->send("ST,+00010.000  g\r\n");
        scanned(dish);
        QCOMPARE(row(dish, QStringLiteral("Status, Leergewicht")), (QVariantList{2, 10.0}));
    }

    // The wet and the empty weighing of an active measurement are done again from the grid, after
    // a question naming the dish; the status stays where the measurement is.
    void weighingIsDoneAgainFromTheGrid() {
        const QString dish = barcode();
        _balance->send("ST,+00010.000  g\r\n");
        newDish(dish);
        _balance->send("ST,+00020.000  g\r\n");
        wetDish(dish, QStringLiteral("Weizen"));
        _balance->send("ST,+00021.000  g\r\n");
        GridTableView *grid = _form->activeView;
        QVERIFY(_store->selectMeasurement(dish));
        QModelIndex cell = grid->currentIndex();
        for (int column = 0; column < grid->model()->columnCount() && grid->isColumnHidden(cell.column());
             ++column)
            cell = cell.siblingAtColumn(column);
        grid->scrollTo(cell);
        QString startName;
        QStringList offered;
        run([grid, cell] { emit grid->customContextMenuRequested(grid->visualRect(cell).center()); },
            {{[] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; },
              [&] {
                  auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                  for (const QAction *action : menu->actions())
                      offered << QStringLiteral("%1 %2").arg(action->text(),
                                                             action->isEnabled() ? "on" : "off");
                  QTest::keyClick(menu, Qt::Key_Down);
                  QTest::keyClick(menu, Qt::Key_Down);
                  QTest::keyClick(menu, Qt::Key_Return);
              }},
             up<WetWeightDialog>([&](WetWeightDialog *window) {
                 startName = window->sampleNameEdit->text();
                 QCOMPARE(window->stepLabel->text(), QStringLiteral("Nassgewicht neu wiegen"));
                 QTest::keyClick(window->sampleNameEdit, Qt::Key_Tab);
             })});
        QCOMPARE(offered, (QStringList{"Leergewicht neu wiegen on", "Nassgewicht neu wiegen on"}));
        QCOMPARE(startName, QStringLiteral("Weizen"));
        QCOMPARE(_boxes,
                 QStringList{QStringLiteral("question: Das Nassgewicht der Schale „%1“ (Probe „Weizen“) "
                                            "neu wiegen? Bisher gespeichert: 20.000 g.")
                                 .arg(dish)});
        QCOMPARE(row(dish, QStringLiteral("Status, Leergewicht, Nassgewicht, Probename")),
                 (QVariantList{3, 10.0, 21.0, QStringLiteral("Weizen")}));
        _boxes.clear();
        _balance->send("ST,+00009.500  g\r\n");
        run([this] { _form->redoEmptyAction->trigger(); }, {});
        QCOMPARE(_boxes, QStringList{QStringLiteral("question: Das Leergewicht der Schale „%1“ neu wiegen? "
                                                    "Bisher gespeichert: 10.000 g.")
                                         .arg(dish)});
        QCOMPARE(row(dish, QStringLiteral("Status, Leergewicht, Nassgewicht")), (QVariantList{3, 9.5, 21.0}));
    }

    // The notes window opens over the main window, named after the dish and its sample.
    void notesWindowNamesTheDishOverTheMainWindow() {
        const QString dish = barcode();
        _balance->send("ST,+00010.000  g\r\n");
        newDish(dish);
        _balance->send("ST,+00020.000  g\r\n");
        wetDish(dish, QStringLiteral("Roggen"));
        command(Qt::Key_Z, Qt::AltModifier, {up<AdditionalDataDialog>([&](AdditionalDataDialog *window) {
                    QCOMPARE(window->windowTitle(), QStringLiteral("Zusatzdaten – %1 – Roggen").arg(dish));
                    const QPoint offset = window->frameGeometry().center() - _form->frameGeometry().center();
                    QVERIFY2(offset.manhattanLength() <= 4,
                             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
                    window->closeButton->click();
                })});
    }

    // Typed weights that are no weight never reach the database; the window says why and keeps
    // the keyboard on the weight.
    void typedWeightsThatAreNoWeight_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString notANumber = QStringLiteral("box: Falsche Eingabe");
        const QString outOfRange =
            QStringLiteral("box: Das Gewicht muss zwischen -1000000 und 1000000 g liegen.");
        QTest::newRow("nan") << "nan" << notANumber;
        QTest::newRow("inf") << "inf" << notANumber;
        QTest::newRow("-inf") << "-inf" << notANumber;
        QTest::newRow("letters") << "abc" << notANumber;
        QTest::newRow("point under German settings") << "12.345" << notANumber;
        QTest::newRow("1e308") << "1e308" << outOfRange;
        QTest::newRow("200 digits") << QString(200, QLatin1Char('9')) << outOfRange;
        QTest::newRow("just above a tonne") << "1000000,001" << outOfRange;
        QTest::newRow("just below minus a tonne") << "-1000000,5" << outOfRange;
    }

    void typedWeightsThatAreNoWeight() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString dish = barcode();
        command(Qt::Key_N, Qt::ControlModifier,
                {up<NewMeasurementDialog>([this, dish](NewMeasurementDialog *) { scan(dish); }),
                 up<EmptyWeightDialog>([typed](EmptyWeightDialog *window) {
                     QTest::keyClicks(window->valueEdit, typed);
                     QTest::keyClick(window->valueEdit, Qt::Key_Return);
                 }),
                 // The box was read and closed: the keyboard is back on the weight.
                 {[this] {
                      auto *window = qobject_cast<EmptyWeightDialog *>(QApplication::activeModalWidget());
                      return !_boxes.isEmpty() && window && QApplication::activeWindow() == window;
                  },
                  [] {
                      auto *window = qobject_cast<EmptyWeightDialog *>(QApplication::activeModalWidget());
                      QCOMPARE(QApplication::focusWidget(), window->valueEdit);
                      QCOMPARE(window->valueEdit->selectedText(), window->valueEdit->text());
                      window->cancelButton->click();
                  }}});
        QLocale::setDefault(QLocale::system());
        QCOMPARE(_boxes, QStringList{message});
        const QVariantList stored = row(dish, QStringLiteral("Status, Leergewicht"));
        QCOMPARE(stored.value(0).toInt(), 1);
        QVERIFY(stored.value(1).isNull());
    }

    // A pasted sample name is cut at a character, never inside one, and the window says so.
    void longSampleNameIsCutAtACharacter() {
        const QString dish = barcode();
        _balance->send("ST,+00010.000  g\r\n");
        newDish(dish);
        _balance->silence();
        const QString emoji = QString::fromUtf8("\xF0\x9F\x8C\xBE"); // a sheaf of rice, two UTF-16 units
        QApplication::clipboard()->setText(QStringLiteral("Ähre ") + emoji.repeated(300));
        WetWeightDialog *window = nullptr;
        command(Qt::Key_N, Qt::AltModifier,
                {up<BarcodeDialog>([this, dish](BarcodeDialog *) { scan(dish); }),
                 up<WetWeightDialog>([&window, emoji](WetWeightDialog *wet) {
                     window = wet;
                     QTest::keyClick(wet->sampleNameEdit, Qt::Key_V, Qt::ControlModifier);
                     QCOMPARE(wet->sampleNameEdit->text(), QStringLiteral("Ähre ") + emoji.repeated(250));
                 }),
                 {[&window] { return window && !window->errorLabel->text().isEmpty(); },
                  [this, &window] {
                      QCOMPARE(window->errorLabel->text(),
                               QStringLiteral("Der Probename hat höchstens 255 Zeichen; "
                                              "der Rest wurde abgeschnitten."));
                      QCOMPARE(QApplication::focusWidget(), window->sampleNameEdit);
                      QTest::keyClick(window->sampleNameEdit, Qt::Key_Tab);
                      _balance->send("ST,+00020.000  g\r\n");
                  }}});
        QSqlQuery query(QSqlDatabase::database(QStringLiteral("check")));
        query.prepare(QStringLiteral("SELECT length(Probename), hex(Probename) FROM Measurement "
                                     "WHERE Barcode_schale = ?"));
        query.addBindValue(dish);
        QVERIFY(query.exec() && query.next());
        QCOMPARE(query.value(0).toInt(), 255);
        // Valid UTF-8 to any reader: the stored bytes decode back to the very text.
        const QByteArray bytes = QByteArray::fromHex(query.value(1).toByteArray());
        QCOMPARE(QString::fromUtf8(bytes), QStringLiteral("Ähre ") + emoji.repeated(250));
        QStringDecoder strict(QStringDecoder::Utf8);
        const QString decoded = strict.decode(bytes);
        QVERIFY(!strict.hasError());
        QCOMPARE(decoded.size(), 5 + 250 * 2);
    }

    // Every window shows the chosen language and no word of another one.
    // A database file that is not there: one plain message in the chosen language that names the
    // file, and the window speaks that language all the same.
    void missingDatabaseIsReportedOnceInTheChosenLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("wetCaption");
        QTest::newRow("German") << 1 << "Die Datenbankdatei"
                                << "&Nass";
        QTest::newRow("English") << 2 << "The database file"
                                 << "&Wet";
        QTest::newRow("Italian") << 3 << "Il file di database"
                                 << "&Umido";
    }

    void missingDatabaseIsReportedOnceInTheChosenLanguage() {
        QFETCH(int, language);
        QFETCH(QString, message);
        QFETCH(QString, wetCaption);
        stopProgram();
        const QString config = _home.filePath(QStringLiteral("config.ini"));
        const QByteArray working = readFile(config);
        const auto restore = qScopeGuard([&] { writeFile(config, working); });
        writeFile(config, QByteArray(working).replace("measurement.db", "gone.db"));
        _boxes.clear();
        startProgram(language);
        QTRY_COMPARE(_boxes.size(), 1);
        QVERIFY2(_boxes.first().contains(message) && _boxes.first().contains(QStringLiteral("gone.db")),
                 qPrintable(_boxes.first()));
        QCOMPARE(_form->wetAction->text(), wetCaption);
        _form->ribbon->setCurrentIndex(1);
        QTest::qWait(200);
        QCOMPARE(_boxes.size(), 1);
        QVERIFY(!QFileInfo::exists(_home.filePath(QStringLiteral("gone.db"))));
    }

    // A comport.ini that cannot be read is named in the chosen language, never in the words of
    // the file layer.
    void unreadableSettingsFileIsNamedInTheChosenLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("German") << 1 << "Die Datei %1 kann nicht gelesen werden.";
        QTest::newRow("Italian") << 3 << "Il file %1 non può essere letto.";
    }

    void unreadableSettingsFileIsNamedInTheChosenLanguage() {
        QFETCH(int, language);
        QFETCH(QString, message);
        stopProgram();
        const QString comport = _home.filePath(QStringLiteral("comport.ini"));
        const QByteArray working = readFile(comport);
        QVERIFY(QFile::remove(comport));
        QVERIFY(QDir().mkdir(comport));
        const auto restore = qScopeGuard([&] {
            QDir().rmdir(comport);
            writeFile(comport, working);
        });
        _boxes.clear();
        startProgram(language);
        QTRY_COMPARE(_boxes.size(), 1);
        QVERIFY2(_boxes.first().contains(message.arg(comport)), qPrintable(_boxes.first()));
    }

    void everyWindowSpeaksOneLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("German") << 1;
        QTest::newRow("English") << 2;
        QTest::newRow("Italian") << 3;
    }

    void everyWindowSpeaksOneLanguage() {
        QFETCH(int, language);
        const QString code = QStringList{"de", "en", "it"}.at(language - 1);
        const auto texts = textsByLanguage(_home.filePath(QStringLiteral("quarvel.sil")));
        QSet<QString> foreign;
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            if (it.key() != code)
                foreign += it.value();
        }
        foreign -= texts.value(code);
        // Words that are the same in several languages, or no words at all, say nothing.
        for (auto it = foreign.begin(); it != foreign.end();) {
            if (it->size() < 4 || !it->contains(QRegularExpression(QStringLiteral("[A-Za-z]{3}"))))
                it = foreign.erase(it);
            else
                ++it;
        }
        // The scan knows the other languages' words, e.g. the save button's.
        QCOMPARE(foreign.contains(QStringLiteral("Speichern")), language != 1);
        QCOMPARE(foreign.contains(QStringLiteral("Save")), language != 2);
        stopProgram();
        startProgram(language);
        QCOMPARE(_language->dispatcher->activeLanguage(), language);
        _balance->send("ST,+00010.000  g\r\n");
        const QString dish = barcode();
        newDish(dish);
        _balance->silence();

        QStringList seen;
        const auto collect = [&seen](QWidget *window) {
            for (const QString &text : visibleTexts(window))
                seen << QStringLiteral("%1: %2").arg(window->objectName(), text);
        };
        collect(_form);
        // A measurement whose results are implausible: the list comes in the chosen language.
        const QString implausible = barcode();
        _balance->send("ST,+00010.000  g\r\n");
        newDish(implausible);
        _balance->send("ST,+00020.000  g\r\n");
        run([this] { _form->wetAction->trigger(); },
            {up<BarcodeDialog>([this, implausible](BarcodeDialog *) { scan(implausible); }),
             up<WetWeightDialog>([](WetWeightDialog *window) {
                 QTest::keyClicks(window->sampleNameEdit, QStringLiteral("Torf"));
                 QTest::keyClick(window->sampleNameEdit, Qt::Key_Tab);
             })});
        _balance->send("ST,+00025.000  g\r\n");
        run([this] { _form->dryAction->trigger(); },
            {up<BarcodeDialog>([this, implausible](BarcodeDialog *) { scan(implausible); })});
        _balance->silence();
        QVERIFY2(_boxes.size() == 1 && _boxes.first().count(QLatin1Char('\t')) == 2,
                 qPrintable(_boxes.join(u'|')));
        command(Qt::Key_N, Qt::ControlModifier, {up<NewMeasurementDialog>([&](NewMeasurementDialog *prompt) {
                    collect(prompt);
                    prompt->cancelButton->click();
                })});
        // Access keys differ by language; the actions are the same.
        run([this] { _form->wetAction->trigger(); }, {up<BarcodeDialog>([&](BarcodeDialog *prompt) {
                                                          collect(prompt);
                                                          scan(dish);
                                                      }),
                                                      up<WetWeightDialog>([&](WetWeightDialog *window) {
                                                          collect(window);
                                                          window->cancelButton->click();
                                                      })});
        // The dry window on the dish whose results were implausible: it has its wet weight.
        run([this] { _form->dryAction->trigger(); },
            {up<BarcodeDialog>([&](BarcodeDialog *) { scan(implausible); }),
             up<DryWeightDialog>([&](DryWeightDialog *window) {
                 collect(window);
                 window->cancelButton->click();
             })});
        run([this] { _form->additionalDataAction->trigger(); },
            {up<AdditionalDataDialog>([&](AdditionalDataDialog *window) {
                collect(window);
                window->closeButton->click();
            })});
        run([this] { _form->balanceSetupAction->trigger(); },
            {up<BalanceSetupDialog>([&](BalanceSetupDialog *window) {
                collect(window);
                window->reject();
            })});
        // A weighing window with the balance unreadable names the port.
        writeFile(_home.filePath(QStringLiteral("comport.ini")), "[]\nPort=/dev/quarvel-no-balance\n");
        const QString other = barcode();
        command(Qt::Key_N, Qt::ControlModifier,
                {up<NewMeasurementDialog>([&](NewMeasurementDialog *) { scan(other); }),
                 {[] {
                      auto *window = qobject_cast<EmptyWeightDialog *>(QApplication::activeModalWidget());
                      return window && !window->errorLabel->text().isEmpty();
                  },
                  [&] {
                      auto *window = qobject_cast<EmptyWeightDialog *>(QApplication::activeModalWidget());
                      QVERIFY2(window->errorLabel->text().contains(QStringLiteral("/dev/quarvel-no-balance")),
                               qPrintable(window->errorLabel->text()));
                      collect(window);
                      window->cancelButton->click();
                  }}});
        writeFile(_home.filePath(QStringLiteral("comport.ini")),
                  "[]\nPort=" + _pty.portName().toUtf8() + "\n");
        // Qt's own buttons in a question.
        messageService().askYesNo(QStringLiteral("?"));
        for (const QString &box : std::as_const(_boxes)) {
            for (const QString &line :
                 box.section(QStringLiteral(": "), 1).split(QRegularExpression(QStringLiteral("[\r\n]+"))))
                seen << QStringLiteral("box: ") + line.trimmed();
        }

        QVERIFY(seen.size() > 100);
        QStringList wrong;
        for (const QString &text : std::as_const(seen)) {
            if (foreign.contains(text.section(QStringLiteral(": "), 1)) || foreign.contains(text))
                wrong << text;
        }
        wrong.removeDuplicates();
        QCOMPARE(wrong, QStringList());
        // Qt's own buttons too.
        const QStringList yes{"Ja", "Yes", "Sì"};
        QVERIFY2(_buttons.contains(yes.at(language - 1)), qPrintable(_buttons.join(u'|')));
    }
};

QTEST_MAIN(TestAtTheBench)
#include "tst_atthebench.moc"
