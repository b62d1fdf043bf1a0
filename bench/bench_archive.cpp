// SPDX-License-Identifier: GPL-3.0-or-later
// "Start" on the archive tab of the real main window over a large SQLite database, "Last",
// scrolling from the first row to the last with the memory it takes, and saving and restoring
// both grid layouts. The window is exposed and paints; its paint events are counted and printed.
// Prints figures; asserts nothing.
//
//   bench_archive [folder]
//
// Without a measurement.db in the folder, one is made there with quarvel-admin: a million finished
// and 500 active measurements (this takes minutes). A database that is there is only read: the
// window runs in a scratch program folder whose config.ini names it, so "Start" writes its date
// there and not into the folder's config.ini.
#include "app/GridNavigator.h"
#include "app/GridTableView.h"
#include "app/MainWindow.h"
#include "app/QuarvelProgram.h"
#include "app/Ribbon.h"
#include "app/WindowLayoutStorage.h"
#include "bench/PaintCounter.h"
#include "store/MeasurementStore.h"
#include "support/MessageService.h"
#include "support/ProgramFolders.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Everything shown to the user goes to the console.
class ConsoleMessages : public IMessageService {
public:
    bool askYesNo(const QString &text) override {
        std::printf("question: %s\n", qPrintable(text));
        return false;
    }
    void showWarning(const QString &text) override { std::printf("warning: %s\n", qPrintable(text)); }
    void showInformation(const QString &text) override { std::printf("information: %s\n", qPrintable(text)); }
    void showError(const QString &text) override { std::printf("error: %s\n", qPrintable(text)); }
};

long currentRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool prepareDatabase(const QString &folder) {
    if (QFile::exists(QDir(folder).filePath(QStringLiteral("measurement.db"))))
        return true;
    QFile::remove(QDir(folder).filePath(QStringLiteral("config.ini")));
    if (!QFile::copy(QStringLiteral(QUARVEL_SOURCE_DIR "/dist/config.ini"),
                     QDir(folder).filePath(QStringLiteral("config.ini"))))
        return false;
    QFile::setPermissions(QDir(folder).filePath(QStringLiteral("config.ini")),
                          QFile::ReadOwner | QFile::WriteOwner);
    std::printf("generating a million finished measurements in %s ...\n", qPrintable(folder));
    std::fflush(stdout);
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("init")},
          QStringList{QStringLiteral("generate"), QStringLiteral("--finished"), QStringLiteral("1000000"),
                      QStringLiteral("--active"), QStringLiteral("500")}}) {
        QProcess admin;
        admin.setProcessChannelMode(QProcess::ForwardedChannels);
        admin.start(QStringLiteral(QUARVEL_ADMIN), arguments);
        if (!admin.waitForFinished(-1) || admin.exitCode() != 0)
            return false;
    }
    return true;
}

// From "Start" until the archive view has painted its first rows.
double startUntilFirstRows(MainWindow &form) {
    QElapsedTimer timer;
    timer.start();
    form.loadArchiveAction->trigger();
    QCoreApplication::processEvents();
    form.archiveView->viewport()->repaint();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// A program folder of its own whose config.ini names the given database by its full path.
bool scratchProgramFolder(const QString &given, const QString &scratch) {
    QFile config(QDir(given).filePath(QStringLiteral("config.ini")));
    if (!config.open(QIODevice::ReadOnly))
        return false;
    QStringList lines = QString::fromUtf8(config.readAll()).split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.trimmed().startsWith(QLatin1String("ConnectionString="), Qt::CaseInsensitive))
            line = QStringLiteral("ConnectionString=Driver=QSQLITE;Database=") +
                   QDir(given).absoluteFilePath(QStringLiteral("measurement.db"));
    QFile out(QDir(scratch).filePath(QStringLiteral("config.ini")));
    return out.open(QIODevice::WriteOnly) && out.write(lines.join(QLatin1Char('\n')).toUtf8()) > 0;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    QTemporaryDir scratch;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    QDir().mkpath(folder);
    if (!prepareDatabase(folder)) {
        std::fprintf(stderr, "cannot prepare the database in %s\n", qPrintable(folder));
        return 1;
    }
    QTemporaryDir program;
    if (!scratchProgramFolder(folder, program.path())) {
        std::fprintf(stderr, "cannot set up a program folder for %s\n", qPrintable(folder));
        return 1;
    }
    // The shipped language file, so the program runs as it does for the user.
    QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/quarvel.sil"),
                QDir(program.path()).filePath(QStringLiteral("quarvel.sil")));
    qputenv("QUARVEL_HOME", program.path().toLocal8Bit());
    setMessageService(std::make_shared<ConsoleMessages>());

    QuarvelProgram quarvel;
    MainWindow &form = quarvel.form();
    MeasurementStore &store = quarvel.store();
    form.resize(1280, 720);
    form.show();
    while (!form.windowHandle() || !form.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    form.ribbon->setCurrentIndex(1);
    QCoreApplication::processEvents();
    auto *paints = new PaintCounter(form.archiveView->viewport());
    // The program with its window shown and no archive loaded.
    const long emptyProgramKb = currentRssKb();
    const int runs = 7;

    // One month, a month back from today.
    const QDate today = QDate::currentDate();
    QList<double> month;
    for (int i = 0; i < runs; ++i) {
        form.dateFromEdit->setDate(today.addMonths(-2));
        form.dateToEdit->setDate(today.addMonths(-1).addDays(-1));
        month << startUntilFirstRows(form);
    }
    std::printf("Start, one month (%s to %s): median %.1f ms, best %.1f ms over %d runs; %d rows held\n",
                qPrintable(today.addMonths(-2).toString(Qt::ISODate)),
                qPrintable(today.addMonths(-1).addDays(-1).toString(Qt::ISODate)), median(month),
                *std::min_element(month.begin(), month.end()), runs, store.archive().recordCount());

    const long rssBefore = currentRssKb();
    QList<double> all;
    for (int i = 0; i < runs; ++i) {
        form.dateFromEdit->setDate(QDate(2000, 1, 1));
        form.dateToEdit->setDate(today);
        all << startUntilFirstRows(form);
    }
    std::printf("Start, everything since 2000: median %.1f ms, best %.1f ms over %d runs; %d rows held\n",
                median(all), *std::min_element(all.begin(), all.end()), runs, store.archive().recordCount());
    std::printf("  memory: RSS %ld kB before, %ld kB after; peak RSS so far %ld kB\n", rssBefore,
                currentRssKb(), peakRssKb());

    // "Last" of the navigator, until the grid has painted the last row.
    QList<double> last;
    for (int i = 0; i < runs; ++i) {
        form.loadArchiveAction->trigger();
        QCoreApplication::processEvents();
        const int before = paints->count;
        QElapsedTimer timer;
        timer.start();
        form.archiveNavigator->execute(GridNavigator::Last);
        while (paints->count == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        last << static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    std::printf("Last, everything since 2000: median %.1f ms, best %.1f ms over %d runs (goal <= 200 ms)\n",
                median(last), *std::min_element(last.begin(), last.end()), runs);

    // Scrolling from the first row to the last, a page at a time as the scroll bar's end reads on,
    // each step painted.
    form.loadArchiveAction->trigger();
    QCoreApplication::processEvents();
    const int paintsBeforeScroll = paints->count;
    QElapsedTimer scroll;
    scroll.start();
    int steps = 0;
    long highestKb = currentRssKb();
    GridTableView *view = form.archiveView;
    do {
        view->scrollToBottom();
        QCoreApplication::processEvents();
        if (++steps % 64 == 0)
            highestKb = std::max(highestKb, currentRssKb());
    } while (store.archive().canFetchMore());
    view->scrollToBottom();
    QCoreApplication::processEvents();
    highestKb = std::max(highestKb, currentRssKb());
    const int lastId = store.archiveValue(MeasurementFieldId::Id).asInteger();
    std::printf(
        "Scrolling from the first row to the last: %.0f ms in %d steps, %d paint events; %d rows held "
        "at the end (current ID %d)\n",
        static_cast<double>(scroll.nsecsElapsed()) / 1e6, steps, paints->count - paintsBeforeScroll,
        store.archive().recordCount(), lastId);
    std::printf("  memory above the empty program (%ld kB): highest seen %ld kB, now %ld kB; peak RSS of the "
                "process %ld kB above it (goal <= 150 MB)\n",
                emptyProgramKb, highestKb - emptyProgramKb, currentRssKb() - emptyProgramKb,
                peakRssKb() - emptyProgramKb);

    // Both layouts, as at closing and at the next start.
    QDir().mkpath(userSettingsFolder());
    const int layoutRuns = 200;
    QElapsedTimer save;
    save.start();
    for (int i = 0; i < layoutRuns; ++i)
        form.layoutStorage->save();
    const double saveMs = static_cast<double>(save.nsecsElapsed()) / 1e6 / layoutRuns;
    QElapsedTimer restore;
    restore.start();
    for (int i = 0; i < layoutRuns; ++i)
        form.layoutStorage->restore();
    const double restoreMs = static_cast<double>(restore.nsecsElapsed()) / 1e6 / layoutRuns;
    std::printf("Layouts of both views: save %.2f ms, restore %.2f ms (mean of %d)\n", saveMs, restoreMs,
                layoutRuns);

    store.archive().close();
    form.hide();
    return 0;
}
