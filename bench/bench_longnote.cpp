// SPDX-License-Identifier: GPL-3.0-or-later
// What a note of ten megabytes (written by another program) costs the running window: start-up
// with it on the active list, the CPU of the running window while it is on screen, opening
// "Zusatzdaten" on its row, typing into the other note there, and "Start" on the archive with such
// a note among the rows.
//
//     QT_QPA_PLATFORM=offscreen build/bin/bench_longnote [megabytes]
//
// Builds its own program folder (config.ini, the shipped language file, an SQLite database) in a
// scratch folder. Prints its figures; it asserts nothing.
#include "app/GridTableView.h"
#include "app/MainWindow.h"
#include "app/QuarvelProgram.h"
#include "app/Ribbon.h"
#include "bench/PaintCounter.h"
#include "dialogs/AdditionalDataDialog.h"
#include "dialogs/NoteEdit.h"
#include "store/DataSet.h"
#include "store/FieldFormats.h"
#include "store/MeasurementStore.h"
#include "store/Schema.h"
#include "support/DateTimeHelpers.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Runs the event loop in slices of up to 5 ms until the predicate holds; there is no time limit,
// so a predicate that never turns true blocks for good.
void waitUntil(const std::function<bool()> &done) {
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Kilobytes on Linux. It is a peak, so a difference of two readings shows only growth beyond the
// earlier peak.
long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Copies the language file from next to the executable, writes config.ini with a database path
// relative to the folder, and fills that database; any failed step returns false.
bool prepareFolder(const QString &folder, int megabytes) {
    if (!QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/quarvel.sil"),
                     folder + QStringLiteral("/quarvel.sil")))
        return false;
    QFile config(folder + QStringLiteral("/config.ini"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(
        "[CONFIG]\nT1=0.0625\nT2=1\nT3=1\nConnectionString=Driver=QSQLITE;Database=measurement.db\n");
    config.close();
    {
        // The connection is named "fill" and closed inside this block, so the QSqlDatabase object
        // is gone before removeDatabase runs below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(folder + QStringLiteral("/measurement.db"));
        if (!db.open())
            return false;
        createSchema(db);
        // One transaction for all 1020 inserts.
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(
            QStringLiteral("INSERT INTO Measurement (Barcode_schale, Startzeit, Status, Leergewicht, "
                           "Zusatzdaten1, Zusatzdaten2) VALUES (?, ?, ?, 10.5, ?, ?)"));
        // "Protokoll " plus megabytes × 1048576 'x' characters; for 10 that is 10,485,770
        // characters.
        const QString longNote =
            QStringLiteral("Protokoll ") + QString(megabytes * 1024 * 1024, QLatin1Char('x'));
        const OleDateTime now = daysFromDateTime(QDateTime::currentDateTime());
        // Rows 0 to 999 get status 4 and rows 1000 to 1019 status 2. Row i started (1020 − i)
        // minutes ago (days over 1440), so row 0 is 1020 minutes old and row 1019 one minute old.
        for (int i = 0; i < 1020; ++i) {
            const bool active = i >= 1000;
            insert.addBindValue(QStringLiteral("L%1").arg(i));
            insert.addBindValue(sqlDateTimeText(now - (1020 - i) / 1440.0));
            insert.addBindValue(active ? 2 : 4);
            // The long note goes into rows 500 and 1000; row 1000 is the oldest of the status-2
            // rows.
            insert.addBindValue(i == 500 || i == 1000 ? longNote : QStringLiteral("kurz"));
            insert.addBindValue(QStringLiteral("zweite"));
            if (!insert.exec())
                return false;
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return true;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // At least 1 MB; a non-number argument reads as 0 and becomes 1.
    const int megabytes = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
    QTemporaryDir folder;
    if (!folder.isValid() || !prepareFolder(folder.path(), megabytes)) {
        std::fprintf(stderr, "bench_longnote: the program folder cannot be prepared\n");
        return 1;
    }
    // Set before QuarvelProgram is constructed, so the program uses the prepared folder.
    qputenv("QUARVEL_HOME", folder.path().toLocal8Bit());
    std::printf("A note of %d MB on the active list (the first row) and in the archive\n", megabytes);

    QElapsedTimer timer;
    timer.start();
    QuarvelProgram program;
    MainWindow &form = program.form();
    auto *paints = new PaintCounter(form.activeView->viewport());
    form.resize(1280, 720);
    form.show();
    waitUntil([&] { return form.windowHandle() && form.windowHandle()->isExposed() && paints->count > 0; });
    std::printf("start-up until the active list is painted   %8.1f ms\n", double(timer.nsecsElapsed()) / 1e6);

    // The running window: its one-second timer repaints the list.
    double cpu = cpuSeconds();
    timer.restart();
    waitUntil([&] { return timer.elapsed() >= 5000; });
    std::printf("CPU of the running window                   %8.1f %%\n",
                (cpuSeconds() - cpu) * 100.0 / (double(timer.elapsed()) / 1000.0));

    // "Zusatzdaten" on the row with the long note.
    MeasurementStore &store = program.store();
    // Makes the long-note row current before the dialog is opened.
    store.activeModel()->dataSet()->locate(QStringLiteral("Barcode_schale"), QStringLiteral("L1000"));
    timer.restart();
    {
        AdditionalDataDialog dialog(&store, &form);
        auto *notePaints = new PaintCounter(dialog.note1Edit->viewport());
        dialog.show();
        waitUntil([&] { return notePaints->count > 0; });
        std::printf("\"Zusatzdaten\" open and painted             %8.1f ms (note %s)\n",
                    double(timer.nsecsElapsed()) / 1e6,
                    dialog.note1Edit->isReadOnly() ? "read-only" : "editable");
        cpu = cpuSeconds();
        timer.restart();
        waitUntil([&] { return timer.elapsed() >= 3000; });
        std::printf("CPU while it is open                        %8.1f %%\n",
                    (cpuSeconds() - cpu) * 100.0 / (double(timer.elapsed()) / 1000.0));
        // Peak taken before typing; the printed growth is 0 when typing stays under the earlier
        // peak.
        const long before = peakKilobytes();
        dialog.note2Edit->setFocus();
        timer.restart();
        for (int i = 0; i < 50; ++i) {
            QTest::keyClick(dialog.note2Edit, Qt::Key_A);
            QApplication::processEvents();
        }
        std::printf("a keystroke in the other note               %8.3f ms (peak memory +%ld KB over 50)\n",
                    double(timer.nsecsElapsed()) / 1e6 / 50, peakKilobytes() - before);
        // Each keystroke saved on its own: what a post of the row costs beside the long note.
        constexpr int kSaves = 10;
        double slowest = 0;
        double sum = 0;
        for (int i = 0; i < kSaves; ++i) {
            // The key is pressed before the timer restarts, so only the post is timed.
            QTest::keyClick(dialog.note2Edit, Qt::Key_B);
            timer.restart();
            store.postActiveRow();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            sum += ms;
            slowest = std::max(slowest, ms);
        }
        std::printf("a keystroke in the other note saved         %8.1f ms per post (slowest %.1f ms)\n",
                    sum / kSaves, slowest);
        dialog.close();
    }

    // "Start" on the archive with the long note among its rows.
    form.ribbon->setCurrentIndex(1);
    QApplication::processEvents();
    // The start date 2000-01-01 takes in all 1020 generated rows.
    form.dateFromEdit->setDate(QDate(2000, 1, 1));
    auto *archivePaints = new PaintCounter(form.archiveView->viewport());
    // The current paint count is the baseline, so only paints after "Start" end the wait.
    const int painted = archivePaints->count;
    timer.restart();
    form.loadArchiveAction->trigger();
    waitUntil([&] { return archivePaints->count > painted; });
    std::printf("\"Start\" on the archive until painted        %8.1f ms (%d rows)\n",
                double(timer.nsecsElapsed()) / 1e6, store.archive().recordCount());
    // Kilobytes divided by 1024 give MB.
    std::printf("peak memory                                 %8ld MB\n", peakKilobytes() / 1024);
    form.close();
    return 0;
}
