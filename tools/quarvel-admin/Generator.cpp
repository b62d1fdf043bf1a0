// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/quarvel-admin/Generator.h"

#include "store/AuditTrail.h"
#include "store/FieldFormats.h"
#include "store/MeasurementCalculations.h"
#include "store/MeasurementFields.h"
#include "store/StoreExceptions.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <array>
#include <cmath>
#include <map>

namespace {

// A material's range of water as a fraction of the wet sample, 0 to 1.
struct Material {
    const char *name;
    double waterLow;
    double waterHigh;
};

// The name becomes the sample name's prefix; a row's water is drawn between the two bounds, for
// Silage between 0.55 and 0.75.
const Material kMaterials[] = {
    {"Mais", 0.10, 0.35},         {"Weizen", 0.10, 0.18},
    {"Gerste", 0.10, 0.20},       {"Raps", 0.06, 0.12},
    {"Silage", 0.55, 0.75},       {"Heu", 0.10, 0.20},
    {"Boden", 0.05, 0.35},        {"Klärschlamm", 0.70, 0.92},
    {"Kompost", 0.30, 0.55},      {"Holzhackschnitzel", 0.20, 0.50},
    {"Futtermittel", 0.08, 0.14}, {"Sand", 0.01, 0.10},
};

// make draws below(6), which must stay equal to the number of names here.
const char *const kCustomers[] = {"Agrar Nord",   "Hofgut Lindenau", "Stadtwerke",
                                  "Labor intern", "Baustoffe Rhein", "Mühle Berger"};

// The generator writes the fields every Quarvel wrote but the key, which the database gives; a
// field it has no value for stays empty, and so do those a later schema step added (who weighed
// and with which balance: nobody did).
constexpr int kColumns = static_cast<int>(kBaseMeasurementFieldCount) - 1;

// The column list covers the base fields in the field table's order, without Id. It ends in
// "VALUES " so that callers can append placeholder groups. make produces its values in this same
// order.
QString insertText() {
    QStringList names;
    for (std::size_t i = 0; i < kBaseMeasurementFieldCount; ++i)
        if (i != static_cast<std::size_t>(MeasurementFieldId::Id))
            names << measurementFields().at(i).name;
    return QStringLiteral("INSERT INTO Measurement (") + names.join(QStringLiteral(", ")) +
           QStringLiteral(") VALUES ");
}

// Rounds to thousandths, as stored weights carry them: 12.34567 becomes 12.346.
double round3(double value) {
    return std::round(value * 1000.0) / 1000.0;
}

// Every row comes from one seeded generator, so the same seed and the same sequence of calls give
// the same rows. Each uniform or below call advances it, so adding, removing or reordering a draw
// changes every later row.
class RowMaker {
public:
    explicit RowMaker(quint32 seed)
        : _random(seed) {}

    // A value in [low, high): generateDouble returns a value in [0, 1).
    double uniform(double low, double high) { return low + _random.generateDouble() * (high - low); }
    // A value in 0..n-1; n must be positive.
    int below(int n) { return static_cast<int>(_random.bounded(n)); }

    // One measurement started at `start` that reached `status`.
    QVariantList make(double start, int status, int dish) {
        // Fields left unset are typed string nulls rather than invalid QVariants.
        const QVariant null = QVariant(QMetaType(QMetaType::QString));
        const Material &material = kMaterials[below(static_cast<int>(std::size(kMaterials)))];
        // Weights in grams. For example E = 30, sample = 10 and water 0.25 give W = 40 and D =
        // 37.5. E, W and D are rounded before the results are computed from them.
        const double E = round3(uniform(20, 60));
        const double sample = uniform(2, 30);
        const double water = uniform(material.waterLow, material.waterHigh);
        const double W = round3(E + sample);
        const double D = round3(E + sample * (1 - water));
        // Times are in days, so dividing by 1440 turns minutes into days. The empty dish is
        // weighed 1 to 5 minutes after the start, the wet sample 1 to 10 minutes later, and the
        // dry sample 0.9 to 1.2 days after that.
        const double weighed = start + uniform(1, 5) / 1440;
        const double wet = weighed + uniform(1, 10) / 1440;
        const double dried = wet + uniform(0.9, 1.2);

        // The row is indexed by MeasurementFieldId over the base fields, Id included; Id is
        // dropped at the end.
        std::array<QVariant, kBaseMeasurementFieldCount> row;
        row.fill(null);
        const auto set = [&row](MeasurementFieldId id, const QVariant &value) {
            row.at(static_cast<std::size_t>(id)) = value;
        };
        set(MeasurementFieldId::Barcode, QStringLiteral("D%1").arg(dish, 5, 10, QLatin1Char('0')));
        set(MeasurementFieldId::StartTime, sqlDateTimeText(start));
        // The status says how far a measurement got. From 2 it has the empty weight, from 3 the
        // wet weight, from 4 the dry weight and the results. The fields of later steps stay null.
        if (status >= 2) {
            set(MeasurementFieldId::EmptyWeight, E);
            set(MeasurementFieldId::EmptyWeightTime, sqlDateTimeText(weighed));
        }
        // Because of the short-circuit, below(50) is drawn only from status 3 on. Of those rows,
        // 49 in 50 get a name such as "Mais 4821", with a number from 1000 to 9999.
        const bool named = status >= 3 && below(50) != 0;
        if (named)
            set(MeasurementFieldId::SampleName,
                QStringLiteral("%1 %2").arg(QString::fromUtf8(material.name)).arg(below(9000) + 1000));
        if (status >= 3) {
            set(MeasurementFieldId::WetWeight, W);
            set(MeasurementFieldId::WetWeightTime, sqlDateTimeText(wet));
        }
        if (status >= 4) {
            set(MeasurementFieldId::DryWeight, D);
            set(MeasurementFieldId::DryWeightTime, sqlDateTimeText(dried));
            set(MeasurementFieldId::WaterContent, *waterContentInPercent(E, W, D));
            set(MeasurementFieldId::Dampness, dampnessInPercent(E, W, D));
            set(MeasurementFieldId::DryMatter, dryMatterInPercent(E, W, D));
        }
        // One draw decides both notes: 0 to 14 writes the customer note, and 0 to 3 also writes
        // the order note, so Note2 is never set without Note1.
        const int note = below(100);
        if (note < 15)
            set(MeasurementFieldId::Note1,
                QStringLiteral("Kunde: %1").arg(QString::fromUtf8(kCustomers[below(6)])));
        if (note < 4)
            set(MeasurementFieldId::Note2,
                QStringLiteral("Auftrag %1, Probe geteilt").arg(below(90000) + 10000));
        set(MeasurementFieldId::Status, status);
        // In the order of the insert's columns.
        QVariantList values;
        // Id is skipped as in insertText, which leaves kColumns values in column order.
        for (std::size_t i = 0; i < row.size(); ++i)
            if (i != static_cast<std::size_t>(MeasurementFieldId::Id))
                values << row.at(i);
        return values;
    }

private:
    QRandomGenerator _random;
};

// One prepared statement per batch size, kept for the whole run: the server parses it once.
void insertBatch(QSqlDatabase &db, const QList<QVariantList> &rows, std::map<int, QSqlQuery> &statements) {
    // Statements are keyed by row count. With 500 rows per statement, only the full size and the
    // size of each transaction's last partial batch are ever prepared.
    const int size = static_cast<int>(rows.size());
    auto found = statements.find(size);
    if (found == statements.end()) {
        // One group of kColumns placeholders: with 3 columns it is "(?,?,?)".
        const QString marks =
            QStringLiteral("(?") + QStringLiteral(",?").repeated(kColumns - 1) + QLatin1Char(')');
        QStringList all;
        for (int i = 0; i < size; ++i)
            all << marks;
        QSqlQuery query(db);
        if (!query.prepare(insertText() + all.join(QLatin1Char(','))))
            throw DatabaseError(QStringLiteral("Einfügen nicht möglich"), query.lastError());
        found = statements.emplace(size, std::move(query)).first;
    }
    QSqlQuery &query = found->second;
    // Positions run on across rows: column c of row r binds at r * kColumns + c.
    int position = 0;
    for (const QVariantList &row : rows)
        for (const QVariant &value : row)
            query.bindValue(position++, value);
    if (!query.exec())
        throw DatabaseError(QStringLiteral("Einfügen nicht möglich"), query.lastError());
}

} // namespace

// Inserts all finished rows before the active ones, 50000 per transaction, each transaction
// committed before the next begins.
void generateMeasurements(QSqlDatabase db, const GeneratorOptions &options,
                          const std::function<void(qint64 done)> &progress) {
    RowMaker maker(options.seed);
    // SQLite inserts fastest one prepared row at a time; a server prefers many rows per statement.
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    const int perStatement = sqlite ? 1 : 500;
    const qint64 perTransaction = 50000;
    std::map<int, QSqlQuery> statements;
    if (sqlite) {
        // A large page cache for the indexes while a million rows go in.
        QSqlQuery pragma(db);
        // In SQLite a negative cache_size counts KiB, so this asks for 256 MiB. The end of the run
        // sets -2000. Neither result is checked.
        pragma.exec(QStringLiteral("PRAGMA cache_size=-262144"));
    }
    // The single-row statement is prepared only for SQLite; for other drivers it stays unprepared
    // and unused.
    QSqlQuery single(db);
    if (sqlite && !single.prepare(insertText() + QStringLiteral("(?") +
                                  QStringLiteral(",?").repeated(kColumns - 1) + QLatin1Char(')')))
        throw DatabaseError(QStringLiteral("Einfügen nicht möglich"), single.lastError());

    const qint64 total = options.finished + options.active;
    const double today = std::floor(options.now);
    // About a thousand finished measurements a day, and at least two years of them.
    const double spanDays = std::max(730.0, std::ceil(static_cast<double>(options.finished) / 1000.0));
    const double firstDay = today - spanDays;
    QList<QVariantList> batch;
    qint64 done = 0;
    // The rows it adds are recorded in the audit trail as the tool's, like any other change.
    const bool audited = auditTrailExists(db);
    AuditContext context = currentUserContext();
    context.source = QStringLiteral("quarvel-admin generate");

    // For SQLite the batch is always empty, because add executes each row at once.
    auto flush = [&] {
        if (!batch.isEmpty() && !sqlite)
            insertBatch(db, batch, statements);
        batch.clear();
    };
    auto add = [&](QVariantList row) {
        if (sqlite) {
            for (int i = 0; i < kColumns; ++i)
                single.bindValue(i, row.at(i));
            if (!single.exec())
                throw DatabaseError(QStringLiteral("Einfügen nicht möglich"), single.lastError());
        } else {
            batch << std::move(row);
            if (batch.size() >= perStatement)
                flush();
        }
    };

    qint64 index = 0;
    while (index < total) {
        if (!db.transaction())
            throw DatabaseError(QStringLiteral("Einfügen nicht möglich"), db.lastError());
        try {
            // The audited write is opened inside the transaction and finished after the last row
            // and the final flush, before the commit.
            if (audited)
                beginAuditedWrite(db, context);
            const qint64 end = std::min(total, index + perTransaction);
            for (; index < end; ++index) {
                if (index < options.finished) {
                    // In time order, in working hours (07:00 to 17:00).
                    const double position = (static_cast<double>(index) + maker.uniform(0, 1)) /
                                            static_cast<double>(std::max<qint64>(1, options.finished));
                    const double moment = firstDay + position * spanDays;
                    const double day = std::floor(moment);
                    const double start = day + 7.0 / 24 + (moment - day) * 10.0 / 24;
                    add(maker.make(start, maker.below(200) == 0 ? 5 : 4, maker.below(2000) + 1));
                } else {
                    // Active rows start 0.01 to 3 days before now with status 1 to 3. Their dishes
                    // cycle from 50000 through 49999 numbers, so a = 49999 is dish 50000 again.
                    const qint64 a = index - options.finished;
                    const double start = options.now - maker.uniform(0.01, 3.0);
                    add(maker.make(start, 1 + maker.below(3), 50000 + static_cast<int>(a % 49999)));
                }
            }
            flush();
            if (audited)
                finishAuditedWrite(db);
        } catch (...) {
            // The statement is finished before the transaction ends and stays prepared for the
            // next one. Earlier transactions stay committed, and the exception goes on to the
            // caller.
            single.finish();
            db.rollback();
            throw;
        }
        single.finish();
        if (!db.commit())
            throw DatabaseError(QStringLiteral("Einfügen nicht möglich"), db.lastError());
        // Progress counts only committed rows.
        done = index;
        if (progress)
            progress(done);
    }
    QSqlQuery analyze(db);
    // Refreshes the planner's statistics after the bulk insert; a failure here is not checked.
    analyze.exec(QStringLiteral("ANALYZE Measurement"));
    if (sqlite)
        analyze.exec(QStringLiteral("PRAGMA cache_size=-2000"));
}
