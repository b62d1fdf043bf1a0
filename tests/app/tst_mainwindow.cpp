#include "app/FMainMirtaval.h"

#include <QLabel>
#include <QStatusBar>
#include <QtTest>

// The main window as the technician first sees it.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void showsTitleAndVersion() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Quarvel"));
        QCOMPARE(form.statusBar()->objectName(), QStringLiteral("dxRibbonStatusBar1"));
        const auto labels = form.statusBar()->findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), QStringLiteral("Version: 1.4.3.60"));
        form.close();
        QVERIFY(!form.isVisible());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
