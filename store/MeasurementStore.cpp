// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/MeasurementStore.h"

#include "i18n/WindowTexts.h"
#include "store/ConstantMass.h"
#include "store/FieldFormats.h"
#include "store/MeasurementCalculations.h"
#include "store/MeasurementFields.h"
#include "store/MethodCatalog.h"
#include "store/Plausibility.h"
#include "store/SchemaScript.h"
#include "store/StoreExceptions.h"
#include "store/StoreTexts.h"
#include "support/Exceptions.h"
#include "support/MessageService.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace {

IConfigPtr &configSlot() {
    static IConfigPtr config;
    return config;
}

// About a screenful of rows at a time, and a few thousand held at most.
constexpr int kArchiveBatchRows = 256;
constexpr int kArchiveWindowRows = 4096;

} // namespace

QString MeasurementStore::strMSG_OVERRIDE_EXISTING_VAL;
QString MeasurementStore::strSHOW_SECONDS;
QString MeasurementStore::strSHOW_MINUTES_SECONDS;
QString MeasurementStore::strSHOW_HOURS_MINUTES_SECONDS;
QString MeasurementStore::strSHOW_DAYS_HOURS_MINUTES_SECONDS;
PlausibilityTexts MeasurementStore::plausibilityTexts;
// German until a language is applied, so the grid never shows an empty step.
QString MeasurementStore::strNEXT_STEP_TOTAL = storeText("strNEXT_STEP_TOTAL");
QString MeasurementStore::strNEXT_STEP_EMPTY_WEIGHT = storeText("strNEXT_STEP_EMPTY_WEIGHT");
QString MeasurementStore::strNEXT_STEP_WET_WEIGHT = storeText("strNEXT_STEP_WET_WEIGHT");
QString MeasurementStore::strNEXT_STEP_DRY_WEIGHT = storeText("strNEXT_STEP_DRY_WEIGHT");
QString MeasurementStore::strNEXT_STEP_DONE = storeText("strNEXT_STEP_DONE");
QString MeasurementStore::strNEXT_STEP_DRY_AGAIN = storeText("strNEXT_STEP_DRY_AGAIN");
QString MeasurementStore::strMSG_DRY_WEIGHT_EQUALS_EMPTY_WEIGHT;
QString MeasurementStore::strMSG_DB_DISK_FULL;
QString MeasurementStore::strMSG_DB_READ_ONLY;
QString MeasurementStore::strMSG_DB_IO_ERROR;
QString MeasurementStore::strMSG_DB_LOCKED;
QString MeasurementStore::strMSG_DB_CONNECTION_LOST;
QString MeasurementStore::strMSG_DB_LOGIN_REFUSED;
QString MeasurementStore::strMSG_BARCODE_EXISTS;

// In the order of creation, as the archive: a row edited on another workstation keeps its place.
const QString MeasurementStore::activeCommandText =
    QStringLiteral("select * from Measurement WHERE Status IN(0,1,2,3) ORDER BY Startzeit, ID");

const QString MeasurementStore::archiveCommandText =
    QStringLiteral("select * from Measurement \r\n") + ArchiveFilter::whereClause();

void MeasurementStore::setConfigFile(IConfigPtr config) {
    configSlot() = std::move(config);
}

IConfigPtr MeasurementStore::configFile() {
    return configSlot();
}

MeasurementStore::MeasurementStore(QObject *parent)
    : QObject(parent)
    , _clock(Clock::system()) {
    setObjectName(QStringLiteral("MeasurementDataModule"));

    _connection = new SqlConnection(this);
    _connection->setObjectName(QStringLiteral("ADOAccessConnection"));

    _activeDataSet = new DataSet(QStringLiteral("ADOMeasurementDataSet"), this);
    _activeDataSet->setConnection(_connection);
    _activeDataSet->setCommandText(activeCommandText);
    _activeDataSet->setUpdateTable(QStringLiteral("Measurement"), QStringLiteral("ID"));
    // The active list shows Trockensubstanz last, where its stored grid layouts expect it.
    addMeasurementFields(_activeDataSet, QStringLiteral("Trockensubstanz"));
    _activeRemainingTime = _activeDataSet->addField(QStringLiteral("RESTZEIT"), FieldType::String, 128, true);
    _activeNextStep = _activeDataSet->addField(QStringLiteral("NEXTSTEP"), FieldType::String, 128, true);
    // The remaining time sorts by the time left, not by its text ("9m, 59s" before "10m, 0s").
    _activeRemainingTime->setSortKeys([this] { return remainingDaysOfRows(); });
    _activeDataSet->onCalcFields = [this](DataSet *dataSet) {
        Q_UNUSED(dataSet)
        calculateTime();
    };

    _archiveDataSet = new DataSet(QStringLiteral("ADOArchiveMeasurements"), this);
    setUpArchiveDataSet(_archiveDataSet);
    bindFieldMembers();

    _activeModel = new DataSetModel(QStringLiteral("MeasurementDataSource"), _activeDataSet, this);
    _archiveModel = new DataSetModel(QStringLiteral("ArchiveDataSource"), _archiveDataSet, this);

    languageLink = new LinkedTextContainer(storeTextSection(), this);
    languageLink->setObjectName(QStringLiteral("siLangLinked_MeasurementDataModule"));
    LinkedTextContainer *texts = languageLink;
    // The string table with its German texts, as the catalogue lists them.
    registerStringTable(*texts);
    for (DataSet *dataSet : {_activeDataSet, _archiveDataSet}) {
        for (DataField *field : dataSet->fields()) {
            texts->addText(field->objectName() + QStringLiteral(".DisplayLabel"), field->fieldName(),
                           [field](const QString &text) { field->setDisplayLabel(text); });
        }
    }
    // After the server came back, the list is reloaded at the start of the next command (a weighing
    // window may be working on the current row right now).
    connect(_connection, &SqlConnection::restored, this, [this] { _reloadDue = true; });
    // Whatever opened the list, it now shows what the database holds.
    connect(_activeDataSet, &DataSet::opened, this, [this] {
        _activeListReadAt = _clock->now();
        setActiveListCurrent(true);
    });
    // A write can fail before any language is chosen; its message is plain German then.
    installFaultTexts(false);
    connect(texts, &LinkedTextContainer::languageChanged, this, [this] { onLanguageChanged(languageLink); });
}

MeasurementStore::~MeasurementStore() = default;

void MeasurementStore::setClock(std::shared_ptr<const Clock> clock) {
    _clock = clock ? std::move(clock) : Clock::system();
}

OleDateTime MeasurementStore::now() const {
    return daysFromDateTime(_clock->now());
}

OleDateTime MeasurementStore::calculationNow() {
    // Reading the clock costs more than the rest of a row's calculation; one reading serves
    // every row of a pass.
    const DataSet *dataSet = _activeDataSet;
    if (dataSet->state() != DataSetState::CalcFields)
        return now();
    if (_nowPass != dataSet->calcPass() || _nowPass == 0) {
        _passNow = now();
        _nowPass = dataSet->calcPass();
    }
    return _passNow;
}

void MeasurementStore::setConnectionString(const QString &connectionString) {
    _connection->setConnectionString(connectionString);
}

void MeasurementStore::openConnection() {
    _connection->open();
}

void MeasurementStore::open() {
    openConnection();
    refreshMethods();
    _activeDataSet->open();
}

bool MeasurementStore::databaseKeepsMethods() const {
    return MethodCatalog::keptIn(_connection->database());
}

void MeasurementStore::refreshMethods() {
    // Without a method list every measurement counts with config.ini's step times.
    _methods =
        databaseKeepsMethods() ? MethodCatalog(_connection->database()).list() : QVector<DryingMethod>();
    _methodDurations.clear();
    _methodRules.clear();
    for (const DryingMethod &method : std::as_const(_methods)) {
        _methodDurations.insert(method.name(), methodStepDurations(method));
        if (const std::optional<ConstantMassRule> rule = constantMassRule(method))
            _methodRules.insert(method.name(), *rule);
    }
}

void MeasurementStore::refreshMethodsForCurrent() {
    if (activeListHasRows() && !activeField(MeasurementFieldId::Method)->asString().isEmpty())
        refreshMethods();
}

std::optional<ConstantMassRule> MeasurementStore::constantMassRuleOfCurrent() const {
    if (!activeListHasRows())
        return std::nullopt;
    const auto rule = _methodRules.constFind(activeField(MeasurementFieldId::Method)->asString());
    if (rule == _methodRules.constEnd())
        return std::nullopt;
    return *rule;
}

int MeasurementStore::dryWeighingCount() const {
    if (!activeListHasRows() || activeField(MeasurementFieldId::Id)->isNull())
        return 0;
    QSqlQuery query(_connection->database());
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM DryWeighing WHERE MeasurementID = ?"));
    query.addBindValue(activeField(MeasurementFieldId::Id)->asInteger());
    if (!query.exec() || !query.next())
        throw DatabaseError(QStringLiteral("Trockenwägungen der Messung können nicht gelesen werden"),
                            query.lastError());
    return query.value(0).toInt();
}

std::optional<OleDateTime> MeasurementStore::nextDryWeighingDueOfCurrent() const {
    if (!activeListHasRows() || activeField(MeasurementFieldId::Status)->asInteger() != 3)
        return std::nullopt;
    const DataField *lastDry = activeField(MeasurementFieldId::DryWeightTime);
    const std::optional<ConstantMassRule> rule = constantMassRuleOfCurrent();
    if (!rule || lastDry->isNull())
        return std::nullopt;
    return nextDryWeighingDue(*rule, lastDry->asDateTime());
}

QString MeasurementStore::dryWeighingRefusal() {
    refreshMethodsForCurrent();
    const std::optional<OleDateTime> due = nextDryWeighingDueOfCurrent();
    if (!due)
        return QString();
    const OleDateTime moment = now();
    // Counted in whole milliseconds, as the times are stored: a weighing exactly at the end of
    // the interval is in time.
    constexpr double msecsPerDay = 24.0 * 60 * 60 * 1000;
    if (std::llround((*due - moment) * msecsPerDay) <= 0)
        return QString();
    const RemainingTimeFormats formats{strSHOW_DAYS_HOURS_MINUTES_SECONDS, strSHOW_HOURS_MINUTES_SECONDS,
                                       strSHOW_MINUTES_SECONDS, strSHOW_SECONDS};
    const std::optional<ConstantMassRule> rule = constantMassRuleOfCurrent();
    return text(QStringLiteral("strMSG_DRY_WEIGHING_TOO_EARLY"))
        .arg(activeField(MeasurementFieldId::Barcode)->asString(), dueText(*due, moment),
             formatRemainingTime(*due - moment, formats), methodValueText(rule ? rule->minutes : 0.0));
}

std::optional<DryingMethod> MeasurementStore::method(const QString &name) const {
    if (name.isEmpty())
        return std::nullopt;
    for (const DryingMethod &known : _methods)
        if (known.name() == name)
            return known;
    return std::nullopt;
}

QString MeasurementStore::lastMethodOfSample(const QString &sampleName) {
    if (sampleName.isEmpty())
        return QString();
    // Access knows no LIMIT (and an old Access file no column Methode): there the first row of
    // the ordered result is taken, and a table without the column has no method to suggest.
    const bool limit = hasSchemaFor(_connection->driverName());
    if (!limit && !(_activeDataSet->active() && activeField(MeasurementFieldId::Method)->inTable()))
        return QString();
    QSqlQuery query(_connection->database());
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT Methode FROM Measurement WHERE Probename = ? AND Nasszeit IS NOT NULL "
                       "ORDER BY Nasszeit DESC, ID DESC") +
        (limit ? QStringLiteral(" LIMIT 1") : QString()));
    query.addBindValue(sampleName);
    if (!query.exec())
        throw DatabaseError(QStringLiteral("Methode der Probe kann nicht gelesen werden"), query.lastError());
    const QString method = query.next() ? query.value(0).toString() : QString();
    query.finish();
    return method;
}

StepDurations MeasurementStore::durationsOfMethod(const QString &methodName,
                                                  const StepDurations &configured) const {
    if (methodName.isEmpty())
        return configured;
    // A method unknown here (made on another workstation since) counts with config.ini's times
    // until the list is read again.
    return _methodDurations.value(methodName, configured);
}

bool MeasurementStore::activeListOpen() const {
    return _activeDataSet->active();
}

bool MeasurementStore::activeListHasRows() const {
    return _activeDataSet->active() && !_activeDataSet->isEmpty();
}

int MeasurementStore::activeRow() const {
    return _activeDataSet->currentRow();
}

void MeasurementStore::recalculateActiveList(int first, int last) {
    DataSet *dataSet = _activeDataSet;
    // Before the database is open there is nothing to count down; a scroll in the middle of a
    // change of the held rows waits for the next tick.
    if (!activeListHasRows() || dataSet->changingRows())
        return;
    const bool sortedByCalculated =
        !dataSet->sortField().isEmpty() && dataSet->fieldByName(dataSet->sortField())->calculated();
    if (sortedByCalculated) {
        dataSet->recalculateAll();
        return;
    }
    dataSet->recalculateRows(first, last);
}

void MeasurementStore::rereadActiveList() {
    _activeDataSet->close();
    _activeDataSet->open();
}

void MeasurementStore::setUpArchiveDataSet(DataSet *dataSet) const {
    dataSet->setConnection(_connection);
    dataSet->setCommandText(archiveCommandText);
    dataSet->setUpdateTable(QStringLiteral("Measurement"), QStringLiteral("ID"));
    dataSet->setLazyFetch(true);
    // However many rows the filter selects, the archive holds a bounded window of them.
    // Its own order is the order of creation, which the Startzeit index gives at once.
    dataSet->setWindowed(kArchiveWindowRows, kArchiveBatchRows, QStringLiteral("Startzeit"));
    // SQLite's planner takes the Startzeit index only with the ID range written as "+id".
    const QString sqliteText =
        QStringLiteral("select * from Measurement \r\n") + ArchiveFilter::sqliteWhereClause();
    dataSet->setDriverCommandText(QStringLiteral("QSQLITE"), sqliteText);
    // Read on from a row, the window walks the Startzeit index from that row's start time: with
    // the query's own bound on that side written "+Startzeit", SQLite cannot take it instead.
    QString afterText = sqliteText;
    afterText.replace(QStringLiteral("Startzeit >= :1"), QStringLiteral("+Startzeit >= :1"));
    QString beforeText = sqliteText;
    beforeText.replace(QStringLiteral("Startzeit <= :2"), QStringLiteral("+Startzeit <= :2"));
    dataSet->setDriverAnchorTexts(afterText, beforeText);
    addMeasurementFields(dataSet);
}

std::unique_ptr<DataSet> MeasurementStore::openArchiveReader() const {
    auto dataSet = std::make_unique<DataSet>(_archiveDataSet->objectName());
    setUpArchiveDataSet(dataSet.get());
    // Labels in the chosen language, as the grid's fields have them.
    for (DataField *field : dataSet->fields())
        if (const DataField *shown = _archiveDataSet->findField(field->fieldName()))
            field->setDisplayLabel(shown->displayLabel());
    _archiveFilter.bindTo(dataSet->parameters());
    dataSet->open();
    return dataSet;
}

void MeasurementStore::openArchive(const ArchiveFilter &filter) {
    _archiveDataSet->close();
    filter.bindTo(_archiveDataSet->parameters());
    _archiveDataSet->open();
    _archiveFilter = filter;
}

ArchiveSummary MeasurementStore::summarizeArchive(const ArchiveFilter &filter) {
    _connection->restoreIfLost();
    _connection->checkDatabaseFile();
    return readArchiveSummary(_connection->database(), filter);
}

std::vector<ResultPoint> MeasurementStore::readArchiveSeries(const ArchiveFilter &filter,
                                                             StatisticsResult result) {
    _connection->restoreIfLost();
    _connection->checkDatabaseFile();
    return readResultSeries(_connection->database(), filter, result);
}

void MeasurementStore::writeAndPost(const QVector<Write> &writes, std::optional<WeightSource> source,
                                    std::function<void(QSqlDatabase)> companion) {
    DataSet *dataSet = _activeDataSet;
    const bool wasEditing =
        dataSet->state() == DataSetState::Edit || dataSet->state() == DataSetState::Insert;
    dataSet->edit();
    QVector<QVariant> before;
    for (const Write &write : writes)
        before << write.field->value();
    for (const Write &write : writes)
        write.field->setValue(write.value);
    // The audit trail records with the weighing whether its weight came from the balance.
    if (source)
        _connection->setNextWriteSource(weightSourceText(*source));
    dataSet->setNextPostCompanion(std::move(companion));
    try {
        dataSet->post();
    } catch (...) {
        // Nothing is half-written: the row shows again what the database holds, and a failed
        // weighing does not come back with the next post of the timer.
        if (wasEditing) {
            int i = 0;
            for (const Write &write : writes)
                write.field->setValue(before.at(i++));
        } else {
            dataSet->cancel();
        }
        throw;
    }
}

// --- Results and remaining time ---------------------------------------------------------------

namespace {

StepDurations durationsOf(const IConfigPtr &config) {
    return config ? StepDurations{config->getT1(), config->getT2(), config->getT3()} : StepDurations{};
}

} // namespace

DataField::SortKey MeasurementStore::remainingDaysOfRows() {
    const StepDurations configured = durationsOf(configFile());
    const QHash<QString, StepDurations> methodDurations = _methodDurations;
    const QHash<QString, ConstantMassRule> methodRules = _methodRules;
    const int method = activeField(MeasurementFieldId::Method)->index();
    const int dried = activeField(MeasurementFieldId::DryWeightTime)->index();
    const OleDateTime moment = calculationNow();
    const int status = activeField(MeasurementFieldId::Status)->index();
    const int start = activeField(MeasurementFieldId::StartTime)->index();
    const int weighed = activeField(MeasurementFieldId::EmptyWeightTime)->index();
    const int wet = activeField(MeasurementFieldId::WetWeightTime)->index();
    return [=](const RowValues &row) {
        // A missing time counts as 0, as the remaining time shown counts it.
        const auto day = [&row](int index) {
            return row.isNull(index) ? 0.0 : row.at(index).toDouble();
        };
        const QString methodName = row.isNull(method) ? QString() : row.at(method).toString();
        // A dish dried to constant mass waits for its next dry weighing after the last one.
        if (row.at(status).toInt() == 3 && !row.isNull(dried)) {
            if (const auto rule = methodRules.constFind(methodName); rule != methodRules.constEnd())
                return nextDryWeighingDue(*rule, day(dried)) - moment;
        }
        const StepDurations durations =
            methodName.isEmpty() ? configured : methodDurations.value(methodName, configured);
        return remainingDaysAt(row.at(status).toInt(), day(start), day(weighed), day(wet), durations, moment);
    };
}

void MeasurementStore::calculateTime() {
    const IConfigPtr config = configFile();
    if (!config)
        return;
    QString nextStep;
    const OleDateTime moment = calculationNow();
    const int status = activeField(MeasurementFieldId::Status)->asInteger();
    switch (status) {
    case 0:
        nextStep = strNEXT_STEP_TOTAL;
        break;
    case 1:
        nextStep = strNEXT_STEP_EMPTY_WEIGHT;
        break;
    case 2:
        nextStep = strNEXT_STEP_WET_WEIGHT;
        break;
    case 3:
        nextStep = strNEXT_STEP_DRY_WEIGHT;
        break;
    case 4:
        nextStep = strNEXT_STEP_DONE;
        break;
    default:
        break;
    }
    double remainingDays = remainingDaysAt(
        status, activeField(MeasurementFieldId::StartTime)->asDateTime(),
        activeField(MeasurementFieldId::EmptyWeightTime)->asDateTime(),
        activeField(MeasurementFieldId::WetWeightTime)->asDateTime(),
        durationsOfMethod(activeField(MeasurementFieldId::Method)->asString(), durationsOf(config)), moment);
    // Dried to constant mass and not there yet: the dish is weighed dry again after the rule's
    // interval since its last dry weighing.
    if (const std::optional<OleDateTime> due = nextDryWeighingDueOfCurrent()) {
        nextStep = strNEXT_STEP_DRY_AGAIN.arg(dueText(*due, moment));
        remainingDays = *due - moment;
    }
    if (!nextStep.isEmpty())
        _activeNextStep->setAsString(nextStep);
    const RemainingTimeFormats formats{strSHOW_DAYS_HOURS_MINUTES_SECONDS, strSHOW_HOURS_MINUTES_SECONDS,
                                       strSHOW_MINUTES_SECONDS, strSHOW_SECONDS};
    _activeRemainingTime->setAsString(formatRemainingTime(remainingDays, formats));
}

// --- Entry operations ---------------------------------------------------------------------------

int MeasurementStore::createMeasurement(const QString &barcode) {
    DataSet *dataSet = _activeDataSet;
    dataSet->insert();
    try {
        activeField(MeasurementFieldId::Barcode)->setAsString(barcode);
        activeField(MeasurementFieldId::Status)->setAsInteger(1);
        activeField(MeasurementFieldId::StartTime)->setAsDateTime(now());
        dataSet->post();
    } catch (...) {
        // A row the database refused does not linger as a pending insert.
        dataSet->cancel();
        throw;
    }
    return activeField(MeasurementFieldId::Id)->asInteger();
}

bool MeasurementStore::isRecorded(const DataField *field) {
    return !field->displayText().isEmpty();
}

WeightSaveOutcome MeasurementStore::saveEmptyWeight(double emptyWeight, const WeightOrigin &origin,
                                                    RecordedWeight recorded) {
    if (recorded == RecordedWeight::Keep && isRecorded(activeField(MeasurementFieldId::EmptyWeight)))
        return WeightSaveOutcome::AlreadyRecorded;
    writeAndPost(QVector<Write>{{activeField(MeasurementFieldId::EmptyWeight), emptyWeight},
                                {activeField(MeasurementFieldId::EmptyWeightTime), now()},
                                {activeField(MeasurementFieldId::Status), 2}} +
                     attributionOf(Weighing::Empty, origin),
                 origin.source);
    emit weighingSaved(Weighing::Empty, emptyWeight, origin.source);
    return WeightSaveOutcome::Saved;
}

WeightSaveOutcome MeasurementStore::saveWetWeight(double wetWeight, const QString &sampleName,
                                                  const QString &method, const WeightOrigin &origin,
                                                  RecordedWeight recorded) {
    return saveWet(wetWeight, sampleName, method, origin, recorded);
}

WeightSaveOutcome MeasurementStore::saveWetWeight(double wetWeight, const QString &sampleName,
                                                  const WeightOrigin &origin, RecordedWeight recorded) {
    return saveWet(wetWeight, sampleName, std::nullopt, origin, recorded);
}

WeightSaveOutcome MeasurementStore::saveWet(double wetWeight, const QString &sampleName,
                                            const std::optional<QString> &method, const WeightOrigin &origin,
                                            RecordedWeight recorded) {
    // A wet weight that is not above the empty weight leaves no sample to dry: it could only give
    // a division by zero or a wrong result at the dry step.
    if (!(wetWeight > activeField(MeasurementFieldId::EmptyWeight)->asFloat()))
        throw WeighingRefusedError(text(QStringLiteral("strMSG_WET_WEIGHT_NOT_ABOVE_EMPTY_WEIGHT")));
    if (recorded == RecordedWeight::Keep && isRecorded(activeField(MeasurementFieldId::WetWeight)))
        return WeightSaveOutcome::AlreadyRecorded;
    QVector<Write> writes{{activeField(MeasurementFieldId::WetWeight), wetWeight},
                          {activeField(MeasurementFieldId::WetWeightTime), now()},
                          {activeField(MeasurementFieldId::Status), 3},
                          {activeField(MeasurementFieldId::SampleName), sampleName}};
    if (method)
        writes.push_back(methodWrite(*method));
    writes += attributionOf(Weighing::Wet, origin);
    writeAndPost(writes, origin.source);
    emit weighingSaved(Weighing::Wet, wetWeight, origin.source);
    return WeightSaveOutcome::Saved;
}

MeasurementStore::Write MeasurementStore::methodWrite(const QString &method) const {
    return {activeField(MeasurementFieldId::Method), method.isEmpty() ? QVariant() : QVariant(method)};
}

QVector<MeasurementStore::Write> MeasurementStore::resultsOfRedo(double emptyWeight, double wetWeight) const {
    // Weighed again under a recorded wet weight, the wet sample must still weigh something.
    const bool sampleRecorded = !activeField(MeasurementFieldId::WetWeight)->isNull() ||
                                !activeField(MeasurementFieldId::DryWeight)->isNull();
    if (sampleRecorded && !(wetWeight > emptyWeight))
        throw WeighingRefusedError(text(QStringLiteral("strMSG_WET_WEIGHT_NOT_ABOVE_EMPTY_WEIGHT")));
    if (activeField(MeasurementFieldId::DryWeight)->isNull())
        return {};
    // A measurement dried to constant mass that has not reached it has no results to compute
    // again: they come once two dry weighings agree.
    if (constantMassRuleOfCurrent() && activeField(MeasurementFieldId::WaterContent)->isNull())
        return {};
    // Results stored beside a dry weight come from the weights now recorded, never from the ones
    // replaced. They are not judged again: the status stays where the measurement is.
    const double E = emptyWeight;
    const double W = wetWeight;
    const double D = activeField(MeasurementFieldId::DryWeight)->asFloat();
    if (D - E == 0)
        throw WeighingRefusedError(strMSG_DRY_WEIGHT_EQUALS_EMPTY_WEIGHT);
    return {{activeField(MeasurementFieldId::WaterContent), *waterContentInPercent(E, W, D)},
            {activeField(MeasurementFieldId::Dampness), dampnessInPercent(E, W, D)},
            {activeField(MeasurementFieldId::DryMatter), dryMatterInPercent(E, W, D)}};
}

QString weightSourceText(WeightSource source) {
    return source == WeightSource::TypedByHand ? QStringLiteral("typed") : QStringLiteral("balance");
}

QVector<MeasurementStore::Write> MeasurementStore::attributionOf(Weighing weighing,
                                                                 const WeightOrigin &origin) const {
    static const std::array<std::array<MeasurementFieldId, 4>, 3> columns = {{
        {MeasurementFieldId::EmptyUser, MeasurementFieldId::EmptyWorkstation,
         MeasurementFieldId::EmptyBalance, MeasurementFieldId::EmptySource},
        {MeasurementFieldId::WetUser, MeasurementFieldId::WetWorkstation, MeasurementFieldId::WetBalance,
         MeasurementFieldId::WetSource},
        {MeasurementFieldId::DryUser, MeasurementFieldId::DryWorkstation, MeasurementFieldId::DryBalance,
         MeasurementFieldId::DrySource},
    }};
    const auto &ids = columns.at(static_cast<std::size_t>(weighing));
    const AuditContext &who = _connection->auditUser();
    // Empty texts are stored as none, so a column reads "not known" alike everywhere; a weight
    // typed by hand came from no balance.
    const auto textOrNull = [](const QString &text) {
        return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
    };
    const QString balance = origin.source == WeightSource::Balance ? origin.balanceSerialNumber : QString();
    return {{activeField(ids[0]), textOrNull(who.user)},
            {activeField(ids[1]), textOrNull(who.workstation)},
            {activeField(ids[2]), textOrNull(balance)},
            {activeField(ids[3]), weightSourceText(origin.source)}};
}

void MeasurementStore::redoEmptyWeight(double emptyWeight, const WeightOrigin &origin) {
    QVector<Write> writes{{activeField(MeasurementFieldId::EmptyWeight), emptyWeight},
                          {activeField(MeasurementFieldId::EmptyWeightTime), now()}};
    writes += resultsOfRedo(emptyWeight, activeField(MeasurementFieldId::WetWeight)->asFloat());
    writes += attributionOf(Weighing::Empty, origin);
    writeAndPost(writes, origin.source);
    emit weighingSaved(Weighing::Empty, emptyWeight, origin.source);
}

void MeasurementStore::redoWetWeight(double wetWeight, const QString &sampleName, const QString &method,
                                     const WeightOrigin &origin) {
    redoWet(wetWeight, sampleName, method, origin);
}

void MeasurementStore::redoWetWeight(double wetWeight, const QString &sampleName,
                                     const WeightOrigin &origin) {
    redoWet(wetWeight, sampleName, std::nullopt, origin);
}

void MeasurementStore::redoWet(double wetWeight, const QString &sampleName,
                               const std::optional<QString> &method, const WeightOrigin &origin) {
    // Weighed again, the wet weight must still leave a sample to dry, as at its first weighing.
    if (!(wetWeight > activeField(MeasurementFieldId::EmptyWeight)->asFloat()))
        throw WeighingRefusedError(text(QStringLiteral("strMSG_WET_WEIGHT_NOT_ABOVE_EMPTY_WEIGHT")));
    QVector<Write> writes{{activeField(MeasurementFieldId::WetWeight), wetWeight},
                          {activeField(MeasurementFieldId::WetWeightTime), now()},
                          {activeField(MeasurementFieldId::SampleName), sampleName}};
    if (method)
        writes.push_back(methodWrite(*method));
    writes += resultsOfRedo(activeField(MeasurementFieldId::EmptyWeight)->asFloat(), wetWeight);
    writes += attributionOf(Weighing::Wet, origin);
    writeAndPost(writes, origin.source);
    emit weighingSaved(Weighing::Wet, wetWeight, origin.source);
}

DryWeightSaveResult MeasurementStore::saveDryWeight(double dryWeight, const WeightOrigin &origin,
                                                    RecordedWeight recorded) {
    DryWeightSaveResult save;
    const double E = activeField(MeasurementFieldId::EmptyWeight)->asFloat();
    const double W = activeField(MeasurementFieldId::WetWeight)->asFloat();
    const double D = dryWeight;
    // Without a wet sample there is no result: nothing is asked and nothing written, whatever the
    // dry weight, so the row keeps what it held.
    if (!(W > E)) {
        save.outcome = DryWeightSaveResult::NothingWeighedIn;
        messageService().showError(text(QStringLiteral("strMSG_NO_RESULT_WITHOUT_SAMPLE")));
        return save;
    }
    // A dried sample that weighs nothing has no dampness: nothing is asked and nothing written,
    // so the row keeps what it held and the same balance value does not raise the question again.
    if (D - E == 0) {
        save.outcome = DryWeightSaveResult::EqualToEmptyWeight;
        messageService().showError(strMSG_DRY_WEIGHT_EQUALS_EMPTY_WEIGHT);
        return save;
    }
    // A method may have gained (or lost) its rule of constant mass on another workstation.
    refreshMethodsForCurrent();
    if (const std::optional<ConstantMassRule> rule = constantMassRuleOfCurrent())
        return saveDryWeighingOfSeries(*rule, D, origin);
    if (recorded == RecordedWeight::Keep && isRecorded(activeField(MeasurementFieldId::DryWeight)))
        return save;
    const int id = activeField(MeasurementFieldId::Id)->asInteger();
    // Implausible results are kept for the record, but the measurement stays unfinished.
    writeAndPost(QVector<Write>{{activeField(MeasurementFieldId::DryWeight), D},
                                {activeField(MeasurementFieldId::DryWeightTime), now()}} +
                     judgedResults(E, W, D, save) + attributionOf(Weighing::Dry, origin),
                 origin.source);
    judgeReplicatesOfFinished(id, save);
    emit weighingSaved(Weighing::Dry, D, origin.source);
    return save;
}

void MeasurementStore::judgeReplicatesOfFinished(int id, DryWeightSaveResult &save) {
    if (save.outcome != DryWeightSaveResult::Finished)
        return;
    const std::optional<DryingMethod> followed = method(activeField(MeasurementFieldId::Method)->asString());
    if (!followed)
        return;
    const ReplicateRule rule = replicateRuleOf(*followed);
    if (!replicateRuleIsSet(rule))
        return;
    // The dish is saved whatever comes of the check; a check that cannot be read is said, not
    // passed over.
    try {
        const std::optional<SampleLine> sample = readSampleOfMeasurement(_connection->database(), id);
        if (sample)
            save.replicates = DryWeightSaveResult::Replicates{*sample, rule, judgeReplicates(*sample, rule)};
    } catch (const DatabaseError &error) {
        messageService().showWarning(text(QStringLiteral("strREPLICATES_UNREADABLE")).arg(error.message()));
    }
}

QVector<MeasurementStore::Write> MeasurementStore::judgedResults(double E, double W, double D,
                                                                 DryWeightSaveResult &save) const {
    save.waterContent = *waterContentInPercent(E, W, D);
    save.dampness = dampnessInPercent(E, W, D);
    save.dryMatter = dryMatterInPercent(E, W, D);
    save.problems = plausibilityProblems(save.waterContent, save.dampness, save.dryMatter, plausibilityTexts);
    // A method adds its plausible ranges; without one the judgement is config.ini's alone.
    if (const std::optional<DryingMethod> followed =
            method(activeField(MeasurementFieldId::Method)->asString()))
        save.problems += methodPlausibilityProblems(*followed, save.waterContent, save.dryMatter,
                                                    [this](const QString &key) { return text(key); });
    save.outcome = save.problems.isEmpty() ? DryWeightSaveResult::Finished : DryWeightSaveResult::Implausible;
    const int status = activeField(MeasurementFieldId::Status)->asInteger();
    return {{activeField(MeasurementFieldId::WaterContent), save.waterContent},
            {activeField(MeasurementFieldId::Dampness), save.dampness},
            {activeField(MeasurementFieldId::DryMatter), save.dryMatter},
            {activeField(MeasurementFieldId::Status),
             save.outcome == DryWeightSaveResult::Finished ? 4 : status}};
}

DryWeightSaveResult MeasurementStore::saveDryWeighingOfSeries(const ConstantMassRule &rule, double dryWeight,
                                                              const WeightOrigin &origin) {
    // The oven needs its interval between two weighings, or the second says nothing.
    if (const QString refusal = dryWeighingRefusal(); !refusal.isEmpty())
        throw WeighingRefusedError(refusal);
    const double E = activeField(MeasurementFieldId::EmptyWeight)->asFloat();
    const double W = activeField(MeasurementFieldId::WetWeight)->asFloat();
    const double D = dryWeight;
    const DataField *lastDry = activeField(MeasurementFieldId::DryWeight);
    DryWeightSaveResult save;
    // A dry weight recorded before the series had rows of its own counts as its first weighing.
    save.dryWeighings = std::max(dryWeighingCount(), lastDry->isNull() ? 0 : 1) + 1;
    save.allowedChange = allowedChangeInGrams(rule, W - E);
    const OleDateTime at = now();
    save.weighedAt = at;
    save.nextDue = nextDryWeighingDue(rule, at);
    bool reached = false;
    if (!lastDry->isNull()) {
        save.change = D - lastDry->asFloat();
        reached = constantMassReached(rule, W - E, lastDry->asFloat(), D);
    }
    QVector<Write> writes{{activeField(MeasurementFieldId::DryWeight), D},
                          {activeField(MeasurementFieldId::DryWeightTime), at}};
    if (reached) {
        // The results come from the last dry weight, judged as any.
        writes += judgedResults(E, W, D, save);
    } else {
        save.outcome = DryWeightSaveResult::AwaitingConstantMass;
        save.notReachingConstantMass = save.dryWeighings >= kDryWeighingsBeforeWarning;
        // No results before constant mass; those of an earlier weighing (judged implausible) no
        // longer belong to the dry weight recorded.
        for (const MeasurementFieldId result :
             {MeasurementFieldId::WaterContent, MeasurementFieldId::Dampness, MeasurementFieldId::DryMatter})
            writes.push_back({activeField(result), QVariant()});
    }
    writes += attributionOf(Weighing::Dry, origin);
    const int id = activeField(MeasurementFieldId::Id)->asInteger();
    const QString source = weightSourceText(origin.source);
    // The series' own row goes with the measurement's change, or neither is stored.
    writeAndPost(writes, origin.source, [id, D, at, source](QSqlDatabase db) {
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO DryWeighing (MeasurementID, Weight, WeighedAt, Source) VALUES (?, ?, ?, ?)"));
        insert.addBindValue(id);
        insert.addBindValue(D);
        insert.addBindValue(sqlDateTimeText(at));
        insert.addBindValue(source);
        if (!insert.exec())
            throw DatabaseError(DatabaseError::saveFailedText(), insert.lastError());
    });
    judgeReplicatesOfFinished(id, save);
    emit weighingSaved(Weighing::Dry, D, origin.source);
    return save;
}

bool MeasurementStore::selectMeasurement(const QString &barcode) {
    updateStrings();
    // The window has settled a refused change before the look-up: it is not posted again here.
    refreshActiveList(false);
    return _activeDataSet->locate(QStringLiteral("Barcode_schale"), barcode);
}

QString MeasurementStore::text(const QString &key) const {
    return languageLink->textOrDefault(key);
}

QVector<QVariant> MeasurementStore::storedValuesOfCurrentRow() const {
    QVector<QVariant> values;
    for (const DataField *field : _activeDataSet->fields())
        if (!field->calculated())
            values << field->value();
    return values;
}

QString MeasurementStore::pendingChangeText(DataSet *dataSet) const {
    QStringList lines;
    const DataField *id = dataSet->findField(QStringLiteral("ID"));
    if (id && !id->isNull())
        lines << QStringLiteral("ID %1").arg(id->asInteger());
    for (const DataField *field : dataSet->changedFields())
        lines << QStringLiteral("%1: %2 \u2192 %3")
                     .arg(field->displayLabel(), field->oldDisplayText(), field->displayText());
    return lines.join(QLatin1Char('\n'));
}

void MeasurementStore::reopenActiveAt(const QVariant &id) {
    DataSet *dataSet = _activeDataSet;
    // While the server is away the list keeps the rows read last, marked as not current, rather
    // than going empty: the server is asked first, and the list is closed only once it answers.
    if (dataSet->active()) {
        try {
            if (_connection->checkLost())
                _connection->restoreIfLost();
        } catch (const DatabaseError &) {
            setActiveListCurrent(false);
            throw;
        }
    }
    _reloadDue = false;
    dataSet->close();
    dataSet->open();
    if (id.isValid())
        dataSet->locate(QStringLiteral("ID"), id);
}

void MeasurementStore::setActiveListCurrent(bool current) {
    if (current == _activeListCurrent)
        return;
    _activeListCurrent = current;
    emit activeListCurrentChanged(current);
}

RowPostOutcome MeasurementStore::postActiveRow(bool retryRefused) {
    DataSet *dataSet = _activeDataSet;
    if (dataSet->state() != DataSetState::Edit && dataSet->state() != DataSetState::Insert)
        return RowPostOutcome::Saved;
    const QVector<QVariant> pending = storedValuesOfCurrentRow();
    if (!retryRefused && dataSet->modified() && _refusedRow == dataSet->currentRow() &&
        pending == _refusedChange)
        return RowPostOutcome::StillRefused;
    try {
        dataSet->post();
        _refusedRow = -1;
        _refusedChange.clear();
        return RowPostOutcome::Saved;
    } catch (const DatabaseError &error) {
        // Whatever the fault, the same change is not tried again at every save.
        _refusedRow = dataSet->currentRow();
        _refusedChange = pending;
        if (error.fault() != DatabaseFault::Changed)
            throw;
        return RowPostOutcome::ChangedElsewhere;
    }
}

QString MeasurementStore::changedRowQuestion() const {
    return text(QStringLiteral("strMSG_RELOAD_CHANGED_ROW")) + QStringLiteral("\n\n") +
           pendingChangeText(_activeDataSet);
}

void MeasurementStore::dropChangeAndReload() {
    const QVariant id = _activeDataSet->isEmpty() ? QVariant() : activeField(MeasurementFieldId::Id)->value();
    if (_activeDataSet->state() == DataSetState::Edit || _activeDataSet->state() == DataSetState::Insert)
        _activeDataSet->cancel();
    _refusedRow = -1;
    _refusedChange.clear();
    reopenActiveAt(id);
}

RowPostOutcome MeasurementStore::reloadActiveList(bool retryRefused) {
    DataSet *dataSet = _activeDataSet;
    if (!dataSet->active()) {
        _reloadDue = false;
        dataSet->open();
        return RowPostOutcome::Saved;
    }
    const QVariant id = dataSet->isEmpty() ? QVariant() : activeField(MeasurementFieldId::Id)->value();
    const RowPostOutcome outcome = postActiveRow(retryRefused);
    if (outcome != RowPostOutcome::Saved)
        return outcome;
    reopenActiveAt(id);
    return RowPostOutcome::Saved;
}

RowPostOutcome MeasurementStore::refreshActiveList(bool retryRefused) {
    // A list that could not be reopened (the server was away) is opened again, and one read
    // before the server restarted or kept from before it went away is read again.
    if (!_activeDataSet->active() || _reloadDue || !_activeListCurrent)
        return reloadActiveList(retryRefused);
    return RowPostOutcome::Saved;
}

void MeasurementStore::closeDroppingRefused(DataSet *dataSet) {
    if (dataSet->state() == DataSetState::Edit || dataSet->state() == DataSetState::Insert) {
        try {
            dataSet->post();
        } catch (const DatabaseError &error) {
            const QString change = pendingChangeText(dataSet);
            dataSet->cancel();
            messageService().showError(error.message() + QStringLiteral("\n\n") +
                                       text(QStringLiteral("strMSG_CHANGE_DROPPED")) + QStringLiteral("\n") +
                                       change);
        }
    }
    dataSet->close();
}

void MeasurementStore::closeLists() {
    _refusedRow = -1;
    _refusedChange.clear();
    closeDroppingRefused(_activeDataSet);
    closeDroppingRefused(_archiveDataSet);
}

void MeasurementStore::bindFieldMembers() {
    for (std::size_t i = 0; i < kMeasurementFieldCount; ++i) {
        const QString &name = measurementFields().at(i).name;
        _activeFields[i] = _activeDataSet->fieldByName(name);
        _archiveFields[i] = _archiveDataSet->fieldByName(name);
    }
}

void MeasurementStore::updateStrings() {
    const LinkedTextContainer *texts = languageLink;
    strMSG_OVERRIDE_EXISTING_VAL = texts->textOrDefault(QStringLiteral("strMSG_OVERRIDE_EXISTING_VAL"));
    strSHOW_SECONDS = texts->textOrDefault(QStringLiteral("strSHOW_SECONDS"));
    strSHOW_MINUTES_SECONDS = texts->textOrDefault(QStringLiteral("strSHOW_MINUTES_SECONDS"));
    strSHOW_HOURS_MINUTES_SECONDS = texts->textOrDefault(QStringLiteral("strSHOW_HOURS_MINUTES_SECONDS"));
    strSHOW_DAYS_HOURS_MINUTES_SECONDS =
        texts->textOrDefault(QStringLiteral("strSHOW_DAYS_HOURS_MINUTES_SECONDS"));
    DatabaseError::saveFailedText() = texts->textOrDefault(QStringLiteral("strMSG_SAVE_FAILED"));
    plausibilityTexts = {texts->textOrDefault(QStringLiteral("strPLAUSIBILITY_HEAD")),
                         texts->textOrDefault(QStringLiteral("strPLAUSIBILITY_WATER_NEGATIVE")),
                         texts->textOrDefault(QStringLiteral("strPLAUSIBILITY_WATER_OVER_100")),
                         texts->textOrDefault(QStringLiteral("strPLAUSIBILITY_DAMPNESS_NEGATIVE")),
                         texts->textOrDefault(QStringLiteral("strPLAUSIBILITY_DRY_MATTER_NEGATIVE")),
                         texts->textOrDefault(QStringLiteral("strPLAUSIBILITY_FOOT"))};
    strNEXT_STEP_TOTAL = texts->textOrDefault(QStringLiteral("strNEXT_STEP_TOTAL"));
    strNEXT_STEP_EMPTY_WEIGHT = texts->textOrDefault(QStringLiteral("strNEXT_STEP_EMPTY_WEIGHT"));
    strNEXT_STEP_WET_WEIGHT = texts->textOrDefault(QStringLiteral("strNEXT_STEP_WET_WEIGHT"));
    strNEXT_STEP_DRY_WEIGHT = texts->textOrDefault(QStringLiteral("strNEXT_STEP_DRY_WEIGHT"));
    strNEXT_STEP_DONE = texts->textOrDefault(QStringLiteral("strNEXT_STEP_DONE"));
    strNEXT_STEP_DRY_AGAIN = texts->textOrDefault(QStringLiteral("strNEXT_STEP_DRY_AGAIN"));
    strMSG_DRY_WEIGHT_EQUALS_EMPTY_WEIGHT =
        texts->textOrDefault(QStringLiteral("strMSG_DRY_WEIGHT_EQUALS_EMPTY_WEIGHT"));
    installFaultTexts(true);
    _connection->setTexts({texts->textOrDefault(QStringLiteral("strMSG_DB_DRIVER_MISSING")),
                           texts->textOrDefault(QStringLiteral("strMSG_DB_NO_CONNECTION")),
                           texts->textOrDefault(QStringLiteral("strMSG_DB_FILE_MISSING")),
                           texts->textOrDefault(QStringLiteral("strMSG_DB_FILE_UNREADABLE")),
                           texts->textOrDefault(QStringLiteral("strMSG_DB_FILE_REPLACED")),
                           texts->textOrDefault(QStringLiteral("strMSG_DB_NOT_OPEN")),
                           {texts->textOrDefault(QStringLiteral("strMSG_DB_SCHEMA_MISSING")),
                            texts->textOrDefault(QStringLiteral("strMSG_DB_SCHEMA_TOO_OLD")),
                            texts->textOrDefault(QStringLiteral("strMSG_DB_SCHEMA_TOO_NEW"))}});
}

void MeasurementStore::installFaultTexts(bool fillSlots) {
    const LinkedTextContainer *texts = languageLink;
    const struct {
        QString *slot;
        const char *key;
        DatabaseFault fault;
    } faults[] = {
        {&strMSG_DB_DISK_FULL, "strMSG_DB_DISK_FULL", DatabaseFault::DiskFull},
        {&strMSG_DB_READ_ONLY, "strMSG_DB_READ_ONLY", DatabaseFault::ReadOnly},
        {&strMSG_DB_IO_ERROR, "strMSG_DB_IO_ERROR", DatabaseFault::IoError},
        {&strMSG_DB_LOCKED, "strMSG_DB_LOCKED", DatabaseFault::Locked},
        {&strMSG_DB_CONNECTION_LOST, "strMSG_DB_CONNECTION_LOST", DatabaseFault::ConnectionLost},
        {&strMSG_DB_LOGIN_REFUSED, "strMSG_DB_LOGIN_REFUSED", DatabaseFault::LoginRefused},
        {&strMSG_BARCODE_EXISTS, "strMSG_BARCODE_EXISTS", DatabaseFault::Duplicate},
    };
    for (const auto &fault : faults) {
        const QString text = texts->textOrDefault(QString::fromLatin1(fault.key));
        if (fillSlots)
            *fault.slot = text;
        DatabaseError::faultText(fault.fault) = text;
    }
}

void MeasurementStore::onLanguageChanged(QObject *sender) {
    Q_UNUSED(sender)
    updateStrings();
}
