// SPDX-License-Identifier: GPL-3.0-or-later
// A test-only program that performs one user action on a database through the real store, the
// way the weighing windows do, so a test can kill it at any write and look at what is left.
//   quarvel-test-savedriver CONNECTION BARCODE new
//   quarvel-test-savedriver CONNECTION BARCODE empty|wet|dry WEIGHT [SAMPLE_NAME]
// Every override question is answered Yes. Prints the outcome and exits 0 when the action ran
// to its end, 1 when it failed.
#include "store/MeasurementStore.h"
#include "store/StoreExceptions.h"
#include "support/MessageService.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

class YesMessageService final : public IMessageService {
public:
    bool askYesNo(const QString &) override { return true; }
    void showWarning(const QString &text) override { print(text); }
    void showInformation(const QString &text) override { print(text); }
    void showError(const QString &text) override { print(text); }

private:
    static void print(const QString &text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
};

int run(const QStringList &args) {
    if (args.size() < 4)
        return 2;
    const QString connection = args.at(1);
    const QString barcode = args.at(2);
    const QString action = args.at(3);
    const double weight = args.size() > 4 ? args.at(4).toDouble() : 0;
    const QString sampleName = args.size() > 5 ? args.at(5) : QString();

    MeasurementStore store;
    store.setConnectionString(connection);
    store.openConnection();
    store.activeModel()->dataSet()->open();
    QTextStream out(stdout);
    if (action == QLatin1String("new")) {
        if (store.selectMeasurement(barcode)) {
            out << "in use\n";
            return 1;
        }
        out << "created " << store.createMeasurement(barcode) << '\n';
        return 0;
    }
    if (!store.selectMeasurement(barcode)) {
        out << "not found\n";
        return 1;
    }
    if (action == QLatin1String("empty"))
        out << (store.saveEmptyWeight(weight, WeightSource::Balance, RecordedWeight::Replace) ==
                        WeightSaveOutcome::Saved
                    ? "saved\n"
                    : "kept\n");
    else if (action == QLatin1String("wet"))
        out << (store.saveWetWeight(weight, sampleName, WeightSource::Balance, RecordedWeight::Replace) ==
                        WeightSaveOutcome::Saved
                    ? "saved\n"
                    : "kept\n");
    else if (action == QLatin1String("dry"))
        out << "outcome "
            << store.saveDryWeight(weight, WeightSource::Balance, RecordedWeight::Replace).outcome << '\n';
    else
        return 2;
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    setMessageService(std::make_shared<YesMessageService>());
    try {
        return run(app.arguments());
    } catch (const Exception &error) {
        std::fprintf(stderr, "error: %s\n", qPrintable(error.message()));
        return 1;
    }
}
