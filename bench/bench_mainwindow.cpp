// The main window's costs on a realistic database: start-up until the active list is shown, one
// timer tick with the grid's repaint, and a balance line's way into the database through a real
// empty-weight window.
//
//     QUARVEL_HOME=<folder with config.ini and a database from "quarvel-admin generate
//         --finished 1000000 --active 500"> QT_QPA_PLATFORM=offscreen build/bin/bench_mainwindow
//
// Prints its figures; it asserts nothing.
#include "app/FMainMirtaval.h"
#include "app/GridTableView.h"
#include "app/dmMirtavalImage.h"
#include "balance/PseudoTerminal.h"
#include "dialogs/FBasicWeight.h"
#include "i18n/dmlanguage.h"
#include "store/DataSet.h"
#include "store/dmMeasurement.h"
#include "support/ProgramFolders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

void report(const char *what, const std::vector<double> &ms, const char *goal) {
    std::printf("%-46s median %8.3f ms   p99 %8.3f ms   max %8.3f ms   (%zu runs; goal %s)\n", what,
                percentile(ms, 0.5), percentile(ms, 0.99), percentile(ms, 1.0), ms.size(), goal);
    std::fflush(stdout);
}

void waitUntil(const std::function<bool()> &done) {
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    if (qEnvironmentVariableIsEmpty("QUARVEL_HOME")) {
        std::fprintf(stderr, "Set QUARVEL_HOME to a program directory with config.ini and a database.\n");
        return 2;
    }
    TPseudoTerminal balance;
    {
        QFile comport(programFilePath(QStringLiteral("comport.ini")));
        if (!comport.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 2;
        comport.write("[]\nPort=" + balance.portName().toUtf8() + "\n");
    }

    // Start-up: the window, the modules, the first show with the active list loaded and painted.
    QElapsedTimer clock;
    clock.start();
    TForm1 form;
    TMeasurementDataModule store;
    form.setMeasurementDataModule(&store);
    TMirtavalImageDataModule images;
    form.setImageList(&images);
    TDataModule1 language;
    DataModule1 = &language;
    linkToLanguageModule(form.siLangLinked_Form1);
    form.show();
    form.repaint();
    const double startup = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::printf("start-up to the shown window with %d active rows: %.1f ms (goal <= 500 ms; in-process, "
                "without loading the executable)\n",
                store.ADOMeasurementDataSet->RecordCount(), startup);
    std::fflush(stdout);
    form.CalculationTimer->stop(); // the benchmark ticks by itself

    // One tick: edit, remaining time, post of the unchanged row, every row recomputed, repaint.
    std::vector<double> ticks;
    for (int i = 0; i < 300; ++i) {
        clock.restart();
        form.CalculationTimerTimer();
        form.cxGrid1DBTableView1->viewport()->repaint();
        ticks.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    report("timer tick with the grid's repaint", ticks, "<= 5 ms");

    // A balance line into the database through a real empty-weight window.
    std::vector<double> saves;
    for (int i = 0; i < 30; ++i) {
        store.CreateEmptyMeasurementEntry(QStringLiteral("BENCH%1").arg(i));
        TBasicWeight dialog(&store, &form);
        dialog.open();
        // Give the reader time to open the port and wait for a line.
        QElapsedTimer settle;
        settle.start();
        waitUntil([&settle] { return settle.elapsed() > 300; });
        bool finished = false;
        QObject::connect(&dialog, &QDialog::finished, &dialog, [&finished] { finished = true; });
        clock.restart();
        balance.write(QByteArray("ST,+000") + QByteArray::number(10 + i) + ".500  g\r\n");
        waitUntil([&finished] { return finished; });
        saves.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    report("balance line to the row committed", saves, "median <= 120 ms");
    form.close();
    return 0;
}
