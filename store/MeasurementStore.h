// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "i18n/LinkedTextContainer.h"
#include "store/ArchiveFilter.h"
#include "store/ArchiveStatistics.h"
#include "store/ConstantMass.h"
#include "store/DataSet.h"
#include "store/DataSetModel.h"
#include "store/DryingMethod.h"
#include "store/MeasurementFields.h"
#include "store/Plausibility.h"
#include "store/SampleReplicates.h"
#include "store/SqlConnection.h"
#include "support/Clock.h"
#include "support/Config.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

// How a weight reached its window: from the balance, or typed by hand. Every weighing operation
// carries it, so the record of a weighing can say which.
enum class WeightSource { Balance, TypedByHand };

// The three weighings of a measurement.
enum class Weighing { Empty, Wet, Dry };

// Where a weight came from: the balance, with its serial number where it is known (asked of the
// balance, else typed in the balance setup), or typed by hand.
struct WeightOrigin {
    WeightOrigin(WeightSource from = WeightSource::Balance, QString serialNumber = QString())
        : source(from)
        , balanceSerialNumber(std::move(serialNumber)) {}
    WeightSource source;
    QString balanceSerialNumber;
};

// The text a weighing's source column and the audit trail hold for `source`.
QString weightSourceText(WeightSource source);

// Whether a save may replace a weight the measurement has recorded already. The store never asks
// the user: it keeps a recorded weight and says so (AlreadyRecorded); the weighing window asks
// and saves again with Replace.
enum class RecordedWeight { Keep, Replace };

// What posting the active row's pending change came to.
enum class RowPostOutcome {
    // Nothing was pending, or the change is saved.
    Saved,
    // The change was refused before and is the same since: it is not tried again and stays
    // pending.
    StillRefused,
    // Another workstation changed the row since it was read, so the change was refused and stays
    // pending. The store asks nobody: the window asks changedRowQuestion() and, after Yes, calls
    // dropChangeAndReload().
    ChangedElsewhere,
};

// What saving an empty or a wet weight came to.
enum class WeightSaveOutcome {
    Saved,
    // The weight is recorded already and the save was not told to replace it: nothing is stored.
    AlreadyRecorded,
};

// What saving a dry weight came to.
struct DryWeightSaveResult {
    enum Outcome {
        // Plausible results: dry weight, its time, the three results and status 4, all at once.
        Finished,
        // Dry weight, its time and the results are stored, the status stays; `problems` says why.
        Implausible,
        // The wet weight is not above the empty weight, so no result can be computed: nothing is
        // stored. The user has been told.
        NothingWeighedIn,
        // The dry weight equals the empty weight: nothing is stored. The user has been told.
        EqualToEmptyWeight,
        // A dry weight is recorded already and the save was not told to replace it: nothing is
        // stored.
        AlreadyRecorded,
        // Drying to constant mass: the dry weight, its time and the series' own row are stored,
        // but the last two dry weighings do not agree yet (or this was the first): no results,
        // the status stays and the next dry weighing is due at `nextDue`.
        AwaitingConstantMass,
    };
    Outcome outcome = AlreadyRecorded;
    double waterContent = 0;
    double dampness = 0;
    double dryMatter = 0;
    // The plausibility problem lines (Implausible only).
    QStringList problems;
    // Drying to constant mass (every outcome of a method with the rule that stored a weighing):
    // how many dry weighings the measurement has now, the change against the one before (none
    // for the first) and the change allowed, in grams, when this one was made and when the next
    // may be.
    int dryWeighings = 0;
    std::optional<double> change;
    double allowedChange = 0;
    OleDateTime weighedAt = 0;
    OleDateTime nextDue = 0;
    // AwaitingConstantMass after kDryWeighingsBeforeWarning weighings or more: the technician is
    // to be warned that the sample does not reach constant mass.
    bool notReachingConstantMass =
        false; // Finished under a method that asks for replicates or a repeatability limit: the sample the
    // dish belongs to, with every finished dish of it so far, and what the method says of it.
    struct Replicates {
        SampleLine sample;
        ReplicateRule rule;
        ReplicateVerdict verdict = ReplicateVerdict::NoRule;
    };
    std::optional<Replicates> replicates;
};

// The measurement store: the connection, the active measurements (status 0 to 3) with their next
// step and remaining time, the archive of finished measurements, the result formulas and the
// operations that create, find and update a measurement. Every operation acts on the current row
// of the active list. One instance, MeasurementDataModule, lives for the whole run.
class MeasurementStore : public QObject {
    Q_OBJECT

public:
    explicit MeasurementStore(QObject *parent = nullptr);
    ~MeasurementStore() override;

    // The configuration is held in one process-wide slot, so it can be installed before the data
    // module exists. Durations for the remaining time are read through it.
    static void setConfigFile(IConfigPtr config);
    static IConfigPtr configFile();

    // Installs the connection string unchanged (while the connection is closed).
    void setConnectionString(const QString &connectionString);
    // Opens the connection, and with open() the active list too.
    void openConnection();
    void open();

    // The active list and the archive as the windows show them.
    DataSetModel *activeModel() const { return _activeModel; }
    DataSetModel *archiveModel() const { return _archiveModel; }
    // The value of a stored field in the current row of the active list and of the archive.
    const DataField &activeValue(MeasurementFieldId id) const { return *activeField(id); }
    const DataField &archiveValue(MeasurementFieldId id) const { return *archiveField(id); }
    // The active list's calculated columns: the time left until the next step, and that step.
    const DataField &remainingTime() const { return *_activeRemainingTime; }
    const DataField &nextStep() const { return *_activeNextStep; }
    // A field of the active list's current row for a window that edits it in place (the
    // additional data); what is typed is saved by postActiveRow.
    DataField *editableActiveField(MeasurementFieldId id) { return activeField(id); }

    // NEXTSTEP and RESTZEIT of the current row (or of the row being calculated).
    void calculateTime();

    // Whether the active list is open, and whether it holds a measurement.
    bool activeListOpen() const;
    bool activeListHasRows() const;
    // The row of the active list the operations act on.
    int activeRow() const;
    // Counts the remaining times on: the grid repaints what changed, nothing is written. Only the
    // rows `first` to `last` (those on screen; last -1: to the end) and the current one (which a
    // weighing window shows) are computed: the others change with the time alone, and their step
    // with a save, which computes them. Sorted by the remaining time, every row's place counts,
    // so then every row is computed.
    void recalculateActiveList(int first = 0, int last = -1);
    // Reads the active list again, the current row being the first (a finished measurement has
    // just left it).
    void rereadActiveList();

    // Opens the archive on the finished measurements `filter` selects (closed first).
    void openArchive(const ArchiveFilter &filter);
    // The filter of the last openArchive (every finished measurement before the first).
    const ArchiveFilter &archiveFilter() const { return _archiveFilter; }
    // The statistics of the results over the rows of `filter`, computed by the database.
    ArchiveSummary summarizeArchive(const ArchiveFilter &filter);
    // The values of one result over the rows of `filter`, in the archive's order.
    std::vector<ResultPoint> readArchiveSeries(const ArchiveFilter &filter, StatisticsResult result);
    // The archive's rows, for the reports and exports that read it row by row.
    DataSet &archive() const { return *_archiveDataSet; }
    // A dataset of its own over the rows of the archive's filter, in the archive's own order, for
    // a report that reads them all: its reading moves neither the grid's window nor its current
    // row. Raises DatabaseError.
    std::unique_ptr<DataSet> openArchiveReader() const;
    // The connection both lists read through (the tests and benchmarks look at the database
    // through it).
    SqlConnection &connection() const { return *_connection; }

    // Entry operations.
    int createMeasurement(const QString &barcode);
    // Finds the active measurement of `barcode` and makes it current; the list is read again
    // first where refreshActiveList would (a refused change is not posted again there).
    bool selectMeasurement(const QString &barcode);

    // Posts the active row's pending change. A change the database refuses is reported once:
    // another workstation's change of the row comes back as ChangedElsewhere, any other fault goes
    // on as DatabaseError. While the refused change stays as it was, later calls do not post it
    // again (StillRefused), unless `retryRefused` (an explicit action of the user).
    RowPostOutcome postActiveRow(bool retryRefused = false);
    // The question for ChangedElsewhere: whether to drop the pending change, which it lists.
    QString changedRowQuestion() const;
    // Drops the active row's pending change and reads the list again with the same measurement
    // current.
    void dropChangeAndReload();
    // Reopens the active list with the same measurement current (finished ones leave it). A
    // pending change is posted first (see postActiveRow); while it is refused and kept, the list
    // stays as it is and the outcome says why. While the server is away the list keeps the rows
    // read last and is no longer current (the error goes on); the next reload that reaches the
    // server makes it current again.
    RowPostOutcome reloadActiveList(bool retryRefused = true);
    // Reloads the active list where it is due: not open, read before the server restarted, or
    // kept from before the server went away. Saved when nothing was due.
    RowPostOutcome refreshActiveList(bool retryRefused = true);
    // Whether the active list shows what the database holds (false: the rows read before the
    // server went away).
    bool activeListCurrent() const { return _activeListCurrent; }
    // When the rows of the active list were read.
    QDateTime activeListReadAt() const { return _activeListReadAt; }
    // Closes both lists at the end of the run. A pending change that cannot be written is shown
    // once with what it was and dropped, so the program always closes.
    void closeLists();

    // One operation per weighing, each stored in one transaction on the current row, so a crash
    // or a refused write leaves the row as it was or complete, never half-saved. A weight that is
    // recorded already is replaced only with RecordedWeight::Replace; otherwise nothing is written
    // and the outcome is AlreadyRecorded. A failing write raises DatabaseError and leaves the row
    // as it was.
    // Empty weight, its time and status 2.
    // Each weighing also records who made it (the connection's audit user), on which workstation,
    // with which balance (a weight typed by hand names none) and where the weight came from.
    WeightSaveOutcome saveEmptyWeight(double emptyWeight, const WeightOrigin &origin = {},
                                      RecordedWeight recorded = RecordedWeight::Keep);
    // Wet weight, its time, status 3 and the sample name. A wet weight that is not above the
    // empty weight raises WeighingRefusedError and writes nothing.
    WeightSaveOutcome saveWetWeight(double wetWeight, const QString &sampleName,
                                    const WeightOrigin &origin = {},
                                    RecordedWeight recorded = RecordedWeight::Keep);
    // The same with the drying method the measurement follows from now on (empty: none, so
    // config.ini's step times and no further plausibility).
    WeightSaveOutcome saveWetWeight(double wetWeight, const QString &sampleName, const QString &method,
                                    const WeightOrigin &origin,
                                    RecordedWeight recorded = RecordedWeight::Keep);
    // Computes and judges the results before anything is written (see DryWeightSaveResult); the status
    // becomes 4 only with plausible results. With a method that dries to constant mass, every dry
    // weighing is stored (also as a row of DryWeighing, in the same transaction) and the results
    // are computed and judged from the last one only once it agrees with the one before; a
    // weighing before the rule's interval has passed raises WeighingRefusedError.
    DryWeightSaveResult saveDryWeight(double dryWeight, const WeightOrigin &origin = {},
                                      RecordedWeight recorded = RecordedWeight::Keep);
    // Whether the current row has `field`'s weight recorded (also a weight of 0, which is shown).
    static bool isRecorded(const DataField *field);
    // A weighing done again on an active measurement that has it already: the user confirmed it
    // before the window opened, so nothing is asked; the weight and its time are replaced (the wet
    // one with the sample name) and the status stays where the measurement is. Where a dry weight
    // is recorded, its three results are computed again from the new weights in the same write.
    // A weight that leaves no sample, or no result, raises WeighingRefusedError and writes nothing.
    void redoEmptyWeight(double emptyWeight, const WeightOrigin &origin);
    void redoWetWeight(double wetWeight, const QString &sampleName, const WeightOrigin &origin);
    void redoWetWeight(double wetWeight, const QString &sampleName, const QString &method,
                       const WeightOrigin &origin);

    // Drying to constant mass of the current measurement: its method's rule (nothing without one),
    // how many dry weighings DryWeighing holds for it (raises DatabaseError), and why it may not be
    // weighed dry now (the rule's interval since the last dry weighing has not passed), empty when
    // it may. The methods are read again first, so a method made or changed on another workstation
    // counts.
    std::optional<ConstantMassRule> constantMassRuleOfCurrent() const;
    int dryWeighingCount() const;
    QString dryWeighingRefusal();

    // The drying methods of the database, as read last (ordered by name); the step times and
    // plausible ranges of a measurement's method come from them. Read again by refreshMethods,
    // which open() calls too. Raises DatabaseError.
    void refreshMethods();
    const QVector<DryingMethod> &methods() const { return _methods; }
    // Whether the database has a method list at all (an Access file used as it is has none:
    // then no method is offered and config.ini's step times apply).
    bool databaseKeepsMethods() const;
    // The method named `name`, nothing for an empty or unknown name.
    std::optional<DryingMethod> method(const QString &name) const;
    // The method of the last wet weighing of a sample of this name (empty: none, or none
    // weighed yet). Raises DatabaseError.
    QString lastMethodOfSample(const QString &sampleName);

    void updateStrings();
    void onLanguageChanged(QObject *sender);

signals:
    // A weighing reached the database (a dry one whether or not its results finished the
    // measurement).
    void weighingSaved(Weighing weighing, double grams, WeightSource source);
    void activeListCurrentChanged(bool current);

public:
    // The wall clock that "now" comes from (tests fix it).
    void setClock(std::shared_ptr<const Clock> clock);

    // String table of the module, shared by all instances; empty until the first updateStrings.
    // The question the weighing windows ask before they replace a recorded weight.
    static QString strMSG_OVERRIDE_EXISTING_VAL;
    static QString strSHOW_SECONDS;
    static QString strSHOW_MINUTES_SECONDS;
    static QString strSHOW_HOURS_MINUTES_SECONDS;
    static QString strSHOW_DAYS_HOURS_MINUTES_SECONDS;
    // The plausibility list.
    static PlausibilityTexts plausibilityTexts;
    // The next step's names in the grid, by status 0 to 4.
    static QString strNEXT_STEP_TOTAL;
    static QString strNEXT_STEP_EMPTY_WEIGHT;
    static QString strNEXT_STEP_WET_WEIGHT;
    static QString strNEXT_STEP_DRY_WEIGHT;
    static QString strNEXT_STEP_DONE;
    // Drying to constant mass: another dry weighing is due, from the time %1.
    static QString strNEXT_STEP_DRY_AGAIN;
    static QString strMSG_DRY_WEIGHT_EQUALS_EMPTY_WEIGHT;
    // Plain texts of the database's faults (see DatabaseError::faultText).
    static QString strMSG_DB_DISK_FULL;
    static QString strMSG_DB_READ_ONLY;
    static QString strMSG_DB_IO_ERROR;
    static QString strMSG_DB_LOCKED;
    static QString strMSG_DB_CONNECTION_LOST;
    static QString strMSG_DB_LOGIN_REFUSED;
    static QString strMSG_BARCODE_EXISTS;

    // The archive query: eight lines, seven positional slots (the last two share the name "6").
    static const QString archiveCommandText;
    static const QString activeCommandText;

    // The module's texts (section "MeasurementDataModule"): its string table and the display
    // labels of its fields. The application links it to the language dispatcher.
    LinkedTextContainer *languageLink;

private:
    // Points the field tables at the fields of both datasets.
    void bindFieldMembers();
    // The archive's query, window and fields on a dataset (the grid's, or a report's own).
    void setUpArchiveDataSet(DataSet *dataSet) const;
    DataField *activeField(MeasurementFieldId id) const {
        return _activeFields[static_cast<std::size_t>(id)];
    }
    DataField *archiveField(MeasurementFieldId id) const {
        return _archiveFields[static_cast<std::size_t>(id)];
    }

    SqlConnection *_connection;
    ArchiveFilter _archiveFilter;
    DataSet *_activeDataSet;
    DataSet *_archiveDataSet;
    std::array<DataField *, kMeasurementFieldCount> _activeFields{};
    std::array<DataField *, kMeasurementFieldCount> _archiveFields{};
    DataField *_activeRemainingTime;
    DataField *_activeNextStep;
    DataSetModel *_activeModel;
    DataSetModel *_archiveModel;

    struct Write {
        DataField *field;
        QVariant value;
    };
    // Writes the values into the current row and posts it. If the post fails, the row gets back
    // what it held before (a change pending from elsewhere stays pending) and the error goes on.
    // `source` (a weighing's) goes into the audit trail with the write.
    // `companion` writes beside the row in the same transaction (see DataSet::setNextPostCompanion).
    void writeAndPost(const QVector<Write> &writes, std::optional<WeightSource> source = std::nullopt,
                      std::function<void(QSqlDatabase)> companion = {});
    // The three results of E, W and D and their judgement (Finished or Implausible) into `save`,
    // and the writes that store them with the status they lead to.
    QVector<Write> judgedResults(double E, double W, double D, DryWeightSaveResult &save) const;
    // After a dish finished: its sample's replicates as its method judges them (save.replicates).
    void judgeReplicatesOfFinished(int id, DryWeightSaveResult &save);
    // A dry weighing of a measurement dried to constant mass (see saveDryWeight).
    DryWeightSaveResult saveDryWeighingOfSeries(const ConstantMassRule &rule, double dryWeight,
                                                const WeightOrigin &origin);
    // When the current measurement's next dry weighing of its series is due; nothing when it is
    // not in a series (no rule, no dry weighing yet, or not waiting for its dry weight).
    std::optional<OleDateTime> nextDryWeighingDueOfCurrent() const;
    // Reads the methods again when the current measurement follows one (it may have been made or
    // changed on another workstation since they were read).
    void refreshMethodsForCurrent();
    // The results a redone weighing writes beside it: none without a dry weight, else the three
    // results from the new weights. Raises WeighingRefusedError when they cannot be computed.
    QVector<Write> resultsOfRedo(double emptyWeight, double wetWeight) const;
    // The wet weighing, with the method when one is given (nothing: the stored one stays).
    WeightSaveOutcome saveWet(double wetWeight, const QString &sampleName,
                              const std::optional<QString> &method, const WeightOrigin &origin,
                              RecordedWeight recorded);
    void redoWet(double wetWeight, const QString &sampleName, const std::optional<QString> &method,
                 const WeightOrigin &origin);
    Write methodWrite(const QString &method) const;
    // Who, where, which balance and which source, for the columns of `weighing`.
    QVector<Write> attributionOf(Weighing weighing, const WeightOrigin &origin) const;
    OleDateTime now() const;
    // The module's text of `key` in the active language.
    QString text(const QString &key) const;
    // The stored values of the current row, and the text of its pending change.
    QVector<QVariant> storedValuesOfCurrentRow() const;
    QString pendingChangeText(DataSet *dataSet) const;
    // Closes `dataSet`; a pending change it cannot write is shown and dropped.
    void closeDroppingRefused(DataSet *dataSet);
    void reopenActiveAt(const QVariant &id);

    // The pending change last refused, and the row it was on (-1: none).
    QVector<QVariant> _refusedChange;
    int _refusedRow = -1;
    // The server connection was restored: the list is read again at the next command.
    bool _reloadDue = false;

    // The plain texts of the database's faults for DatabaseError, and (with fillSlots) the
    // module's text slots.
    void installFaultTexts(bool fillSlots);

    // Now as taken for the current pass of the calculation handler over the rows.
    OleDateTime calculationNow();
    // The remaining days of a row's stored values, for sorting by the remaining time.
    DataField::SortKey remainingDaysOfRows();

    void setActiveListCurrent(bool current);
    bool _activeListCurrent = true;
    QDateTime _activeListReadAt;

    // The step durations of a row: its method's, else config.ini's.
    StepDurations durationsOfMethod(const QString &methodName, const StepDurations &configured) const;
    QVector<DryingMethod> _methods;
    QHash<QString, StepDurations> _methodDurations;
    QHash<QString, ConstantMassRule> _methodRules;

    std::shared_ptr<const Clock> _clock;
    quint64 _nowPass = 0;
    OleDateTime _passNow = 0;
};
