// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/CommandLine.h"
#include "support/InterfaceStack.h"
#include "support/SpecialFolders.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Carries a name so a test can tell which pushed item a pop returned.
struct Named : IInterface {
    explicit Named(QString n)
        : name(std::move(n)) {}
    QString name;
};

// Wraps the name in a fresh Named, so each push has its own object.
std::shared_ptr<IInterface> item(const QString &name) {
    return std::make_shared<Named>(name);
}

QString nameOf(const std::shared_ptr<IInterface> &i) {
    return std::dynamic_pointer_cast<Named>(i)->name;
}

// Pops until pop throws StackEmptyError and returns the names in the order they came out, which
// leaves the stack empty. An empty stack gives an empty list.
QStringList drain(IInterfaceStack &stack) {
    QStringList names;
    try {
        for (;;)
            names << nameOf(stack.pop());
    } catch (const StackEmptyError &) {
    }
    return names;
}

} // namespace

// Command-line look-ups, the interface container and the data folder.
class TestProcessUtils : public QObject {
    Q_OBJECT

private slots:
    // The switch is matched whole and case-sensitively. Its value is the parameter right after the
    // first match, even when that parameter is the switch itself. A switch with nothing after it
    // counts as present, with an empty value.
    void switches_data() {
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("value");
        QTest::newRow("exact") << QStringList{"-logpath", "x"} << true << "x";
        QTest::newRow("other case") << QStringList{"-LOGPATH", "x"} << false << "";
        QTest::newRow("with value attached") << QStringList{"-logpath=x"} << false << "";
        QTest::newRow("value in the middle") << QStringList{"a", "-logpath", "b"} << true << "b";
        QTest::newRow("alone") << QStringList{"-logpath"} << true << "";
        QTest::newRow("value looks like the switch")
            << QStringList{"-logpath", "-logpath", "c"} << true << "-logpath";
        QTest::newRow("none") << QStringList{} << false << "";
    }

    void switches() {
        QFETCH(QStringList, parameters);
        QFETCH(bool, present);
        QFETCH(QString, value);
        QCOMPARE(isSwitchPresent(parameters, QStringLiteral("-logpath")), present);
        QCOMPARE(getSwitchValue(parameters, QStringLiteral("-logpath")), value);
    }

    // The list for the running process leaves out the program's own path. This test run is
    // expected to have no -logpath switch.
    void processParametersLeaveOutTheProgram() {
        QVERIFY(!commandLineParameters().contains(QCoreApplication::applicationFilePath()));
        QVERIFY(!isSwitchPresent(QStringLiteral("-logpath")));
    }

    // Despite the type's name, items come out in the order they went in: A, pushed first, is
    // popped first.
    void unboundedContainerIsFirstInFirstOut() {
        InterfaceStack stack;
        stack.push(item(QStringLiteral("A")));
        stack.push(item(QStringLiteral("B")));
        QCOMPARE(nameOf(stack.pop()), QStringLiteral("A"));
        QCOMPARE(nameOf(stack.pop()), QStringLiteral("B"));
        // Popping an empty container must throw rather than return null. Reaching QFAIL means no
        // exception came.
        try {
            stack.pop();
            QFAIL("no error on an empty container");
        } catch (const StackEmptyError &error) {
            QCOMPARE(error.message(), QStringLiteral("TInterfaceStack.pop"));
        }
        // The container is still usable after the error was thrown.
        stack.push(item(QStringLiteral("C")));
        QCOMPARE(drain(stack), QStringList{QStringLiteral("C")});
    }

    void boundedContainer_data() {
        QTest::addColumn<int>("maxsize");
        QTest::addColumn<QStringList>("pushed");
        QTest::addColumn<QStringList>("held");
        // The rows show the container holding up to maxsize plus one items and dropping the oldest
        // beyond that. With maxsize 2, A B C stays whole and a fourth push D drops A. With maxsize
        // 1, only B and C remain.
        QTest::newRow("2: A B C") << 2 << QStringList{"A", "B", "C"} << QStringList{"A", "B", "C"};
        QTest::newRow("2: A B C D") << 2 << QStringList{"A", "B", "C", "D"} << QStringList{"B", "C", "D"};
        QTest::newRow("1: A B C") << 1 << QStringList{"A", "B", "C"} << QStringList{"B", "C"};
        // A maxsize of zero or below sets no limit.
        QTest::newRow("0 is unbounded")
            << 0 << QStringList{"A", "B", "C", "D"} << QStringList{"A", "B", "C", "D"};
        QTest::newRow("-1 is unbounded") << -1 << QStringList{"A", "B", "C"} << QStringList{"A", "B", "C"};
    }

    void boundedContainer() {
        QFETCH(int, maxsize);
        QFETCH(QStringList, pushed);
        QFETCH(QStringList, held);
        InterfaceStack stack(maxsize);
        for (const QString &name : pushed)
            stack.push(item(name));
        QCOMPARE(drain(stack), held);
    }

    void dataFolder_data() {
        QTest::addColumn<QString>("exePath");
        QTest::addColumn<QString>("name");
        QTest::newRow("windows executable") << "C:/Programs/Quarvel/Quarvel.exe"
                                            << "Quarvel";
        // The expected folder name is the file name less its last four characters, whether or not
        // it ends in an extension, so a seven-character name keeps its first three.
        QTest::newRow("without extension drops four all the same") << "/opt/quarvel/quarvel"
                                                                   << "qua";
    }

    void dataFolder() {
        QFETCH(QString, exePath);
        QFETCH(QString, name);
        QTemporaryDir home;
        // Pointing XDG_DATA_HOME at a fresh temporary folder keeps the test away from the real
        // user's data and lets the expected path be built from it.
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        const QString sep = QDir::separator();
        // The expected result uses native separators and ends in a separator.
        const QString expected =
            QDir::toNativeSeparators(home.path()) + sep + QStringLiteral("volbrin") + sep + name + sep;
        QCOMPARE(getDataFolder(exePath), expected);
        // getDataFolder is expected to create the folder, not only name it.
        QVERIFY(QFileInfo(expected).isDir());
    }

    void specialFolders() {
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        // With XDG_DATA_HOME set, the common documents folder is expected to be that folder
        // itself, in native separators.
        QCOMPARE(getSpecialFolderPath(nullptr, kCommonDocumentsFolder),
                 QDir::toNativeSeparators(home.path()));
        // An id the function does not handle gives an empty string.
        QCOMPARE(getSpecialFolderPath(nullptr, 0x7FFF), QString());
    }
};

QTEST_GUILESS_MAIN(TestProcessUtils)
#include "tst_processutils.moc"
