/*
 * Backs the weighing screens with two datasets over table Measurement on one connection: the
 * active list of unfinished rows (status 0 to 3), with a remaining time and a next step computed
 * per row, and a lazily fetched, windowed archive of finished rows filtered by start time, ID
 * range and text patterns. Each weighing step writes its value, its time stamp and the next status
 * through writeAndPost, which puts the row back as the database holds it when the post fails.
 * SaveDryWeight also computes the results and checks that they are plausible before it finishes a
 * measurement. PostActiveRow and ReloadActiveList remember a refused change so it is not tried
 * again on every call, and ask whether to reload when another workstation changed the row. Texts
 * shown to the user live in a linked text container with German defaults; UpdateStrings copies the
 * current language into the static strings, the database error texts and the connection texts.
 */
#include "store/dmMeasurement.h"

#include "store/MeasurementCalculations.h"
#include "store/MeasurementFields.h"
#include "store/Plausibility.h"
#include "store/StoreExceptions.h"
#include "support/Exceptions.h"
#include "support/MessageService.h"

namespace {

// One configuration shared by every instance of the module. It is empty until SetConfigFile is
// called; until then CalculateTime returns without writing anything and durationsOf falls back to
// default step durations.
IConfigPtr &configSlot() {
    static IConfigPtr config;
    return config;
}

// About a screenful of rows at a time, and a few thousand held at most.
constexpr int kArchiveBatchRows = 256;
// The window holds at most 4096 rows, that is 16 batches of 256 fetched as the grid scrolls.
constexpr int kArchiveWindowRows = 4096;

} // namespace

// Static texts without an initializer stay empty until UpdateStrings copies the current language
// into them; the database fault texts below are filled the same way, by installFaultTexts(true).
QString TMeasurementDataModule::strMSG_OVERRIDE_EXISTING_VAL;
QString TMeasurementDataModule::strSHOW_SECONDS;
QString TMeasurementDataModule::strSHOW_MINUTES_SECONDS;
QString TMeasurementDataModule::strSHOW_HOURS_MINUTES_SECONDS;
QString TMeasurementDataModule::strSHOW_DAYS_HOURS_MINUTES_SECONDS;
PlausibilityTexts TMeasurementDataModule::plausibilityTexts;
// Given a value here because the constructor registers this value as the container's default text
// for the key; an empty static would register an empty default.
QString TMeasurementDataModule::strMSG_DIVISION_BY_ZERO =
    QStringLiteral("Fehler: Division durch 0 ist nicht erlaubt.");
// German until a language is applied, so the grid never shows an empty step.
QString TMeasurementDataModule::strNEXT_STEP_TOTAL = QStringLiteral("Gesamt");
// Like strNEXT_STEP_TOTAL, each of these values becomes the container's default for its key in the
// constructor.
QString TMeasurementDataModule::strNEXT_STEP_EMPTY_WEIGHT = QStringLiteral("Leergewicht");
QString TMeasurementDataModule::strNEXT_STEP_WET_WEIGHT = QStringLiteral("Nassgewicht");
QString TMeasurementDataModule::strNEXT_STEP_DRY_WEIGHT = QStringLiteral("Trockengewicht");
QString TMeasurementDataModule::strNEXT_STEP_DONE = QStringLiteral("Fertig");
QString TMeasurementDataModule::strMSG_DRY_WEIGHT_EQUALS_EMPTY_WEIGHT;
QString TMeasurementDataModule::strMSG_DB_DISK_FULL;
QString TMeasurementDataModule::strMSG_DB_READ_ONLY;
QString TMeasurementDataModule::strMSG_DB_IO_ERROR;
QString TMeasurementDataModule::strMSG_DB_LOCKED;
QString TMeasurementDataModule::strMSG_DB_CONNECTION_LOST;
QString TMeasurementDataModule::strMSG_BARCODE_EXISTS;

// Statuses 0 to 3 are the unfinished steps; a measurement moves to the archive query once its
// status reaches 4.
const QString TMeasurementDataModule::activeCommandText =
    QStringLiteral("select * from Measurement WHERE Status IN(0,1,2,3)");

// :1 and :2 bound the start time, :3 and :4 the ID, :5 is the pattern for the sample name and :6
// is used twice, once for each additional field. A null column passes its LIKE test, so a row
// passes the last condition when either additional field is null or matches. The constructor finds
// parts of this text by exact substring, the double blank in "id >= :3  and" included, so an edit
// here must keep those pieces as they are or the replacements change nothing.
const QString TMeasurementDataModule::archiveCommandText =
    QStringLiteral("select * from Measurement \r\n"
                   "WHERE Status >= 4 AND Startzeit >= :1 AND Startzeit <= :2\r\n"
                   "and (id >= :3  and id <=:4)\r\n"
                   "and (probename is null or probename like :5)\r\n"
                   "and \r\n"
                   "((zusatzdaten1 is null or zusatzdaten1 like :6)\r\n"
                   " or\r\n"
                   "(zusatzdaten2 is null or zusatzdaten2 like :6))");

// Static: the new configuration is seen by every module instance from the next calculation on.
void TMeasurementDataModule::SetConfigFile(IConfigPtr Config) {
    configSlot() = std::move(Config);
}

IConfigPtr TMeasurementDataModule::configFile() {
    return configSlot();
}

// The order of steps matters: the fields must exist before bindFieldMembers looks them up by name
// and before the label loop walks them, and the texts must be added before installFaultTexts reads
// their defaults.
TMeasurementDataModule::TMeasurementDataModule(QObject *parent)
    : QObject(parent)
    , _clock(Clock::system()) {
    setObjectName(QStringLiteral("MeasurementDataModule"));

    // The connection, both datasets and both data sources are children of the module, so they go
    // with it.
    ADOAccessConnection = new TSqlConnection(this);
    ADOAccessConnection->setObjectName(QStringLiteral("ADOAccessConnection"));

    ADOMeasurementDataSet = new TDataSet(QStringLiteral("ADOMeasurementDataSet"), this);
    ADOMeasurementDataSet->setConnection(ADOAccessConnection);
    ADOMeasurementDataSet->setCommandText(activeCommandText);
    ADOMeasurementDataSet->setUpdateTable(QStringLiteral("Measurement"), QStringLiteral("ID"));
    // The active list shows Trockensubstanz last, where its stored grid layouts expect it.
    addMeasurementFields(ADOMeasurementDataSet, QStringLiteral("Trockensubstanz"));
    // Neither column is in the table; CalculateTime fills both for each row during a calculation
    // pass.
    ADOMeasurementDataSetRESTZEIT =
        ADOMeasurementDataSet->addField(QStringLiteral("RESTZEIT"), TFieldType::String, 128, true);
    ADOMeasurementDataSetNEXTSTEP =
        ADOMeasurementDataSet->addField(QStringLiteral("NEXTSTEP"), TFieldType::String, 128, true);
    // The remaining time sorts by the time left, not by its text ("9m, 59s" before "10m, 0s").
    ADOMeasurementDataSetRESTZEIT->setSortKeys([this] { return remainingDaysOfRows(); });
    // Runs for each row the active list computes, so CalculateTime sees the fields of that row.
    ADOMeasurementDataSet->OnCalcFields = [this](TDataSet *dataSet) {
        ADOMeasurementDataSetCalcFields(dataSet);
    };

    ADOArchiveMeasurements = new TDataSet(QStringLiteral("ADOArchiveMeasurements"), this);
    ADOArchiveMeasurements->setConnection(ADOAccessConnection);
    ADOArchiveMeasurements->setCommandText(archiveCommandText);
    ADOArchiveMeasurements->setUpdateTable(QStringLiteral("Measurement"), QStringLiteral("ID"));
    // Rows are fetched as they are needed instead of all at once when the archive opens.
    ADOArchiveMeasurements->setLazyFetch(true);
    // However many rows the filter selects, the archive holds a bounded window of them.
    // Its own order is the order of creation, which the Startzeit index gives at once.
    ADOArchiveMeasurements->setWindowed(kArchiveWindowRows, kArchiveBatchRows, QStringLiteral("Startzeit"));
    // Without range statistics SQLite would walk the whole table along the ID range (which is
    // 0 to 999999999 unless the user narrows it); written as "+id" the same condition leaves the
    // choice to the Startzeit index, so a month comes back at once.
    QString sqliteText = archiveCommandText;
    // The text to replace must match archiveCommandText character for character, two blanks
    // included; if it does not, SQLite gets the unchanged text.
    sqliteText.replace(QStringLiteral("(id >= :3  and id <=:4)"),
                       QStringLiteral("(+id >= :3  and +id <=:4)"));
    // This text is used only when the connection's driver is QSQLITE; other drivers run
    // archiveCommandText.
    ADOArchiveMeasurements->setDriverCommandText(QStringLiteral("QSQLITE"), sqliteText);
    // Read on from a row, the window walks the Startzeit index from that row's start time: with
    // the query's own bound on that side written "+Startzeit", SQLite cannot take it instead.
    QString afterText = sqliteText;
    afterText.replace(QStringLiteral("Startzeit >= :1"), QStringLiteral("+Startzeit >= :1"));
    // Each anchor text keeps the "+id" of sqliteText and hides only one start-time bound:
    // afterText the lower one, beforeText the upper one.
    QString beforeText = sqliteText;
    beforeText.replace(QStringLiteral("Startzeit <= :2"), QStringLiteral("+Startzeit <= :2"));
    ADOArchiveMeasurements->setDriverAnchorTexts(afterText, beforeText);
    addMeasurementFields(ADOArchiveMeasurements);
    // Must follow both addMeasurementFields calls, because it looks each field up by name in both
    // datasets.
    bindFieldMembers();

    MeasurementDataSource =
        new TDataSource(QStringLiteral("MeasurementDataSource"), ADOMeasurementDataSet, this);
    ArchiveDataSource = new TDataSource(QStringLiteral("ArchiveDataSource"), ADOArchiveMeasurements, this);

    // Holds every translatable text of the module under a key, with the German text given here as
    // its default.
    siLangLinked_MeasurementDataModule =
        new LinkedTextContainer(QStringLiteral("MeasurementDataModule"), this);
    siLangLinked_MeasurementDataModule->setObjectName(QStringLiteral("siLangLinked_MeasurementDataModule"));
    LinkedTextContainer *texts = siLangLinked_MeasurementDataModule;
    texts->addString(QStringLiteral("strMSG_OVERRIDE_EXISTING_VAL"),
                     QStringLiteral("Wollen Sie die bestehenden Werte überschreiben?"));
    texts->addString(QStringLiteral("strMSG_DRY_WEIGHT_EQUALS_EMPTY_WEIGHT"),
                     QStringLiteral("Das Trockengewicht ist gleich dem Leergewicht. Es wurde nichts "
                                    "gespeichert; bitte die Probe erneut wiegen."));
    texts->addString(QStringLiteral("strMSG_DB_DISK_FULL"),
                     QStringLiteral("Der Datenträger der Datenbank ist voll."));
    texts->addString(QStringLiteral("strMSG_DB_READ_ONLY"),
                     QStringLiteral("Die Datenbank ist schreibgeschützt."));
    texts->addString(QStringLiteral("strMSG_DB_IO_ERROR"),
                     QStringLiteral("Die Datenbank kann nicht gelesen oder geschrieben "
                                    "werden (Ein-/Ausgabefehler)."));
    texts->addString(QStringLiteral("strMSG_DB_LOCKED"),
                     QStringLiteral("Die Datenbank ist gerade von einem anderen "
                                    "Arbeitsplatz gesperrt. Bitte erneut versuchen."));
    texts->addString(QStringLiteral("strMSG_DB_CONNECTION_LOST"),
                     QStringLiteral("Keine Verbindung zum Datenbankserver. Nichts Eingegebenes geht "
                                    "verloren; bitte erneut versuchen, sobald der Server wieder läuft."));
    texts->addString(QStringLiteral("strMSG_BARCODE_EXISTS"), QStringLiteral("Barcode existiert bereits."));
    texts->addString(
        QStringLiteral("strMSG_RELOAD_CHANGED_ROW"),
        QStringLiteral("Der Datensatz wurde seit dem Laden an einem anderen Arbeitsplatz "
                       "geändert; Ihre Änderung wurde nicht gespeichert. Den Datensatz neu laden "
                       "und Ihre Änderung verwerfen?"));
    texts->addString(QStringLiteral("strMSG_CHANGE_DROPPED"),
                     QStringLiteral("Diese Änderung konnte nicht gespeichert werden und wurde verworfen:"));
    // The remaining-time formats: a translation whose placeholders differ is not used.
    texts->addFormatString(QStringLiteral("strSHOW_SECONDS"), QStringLiteral("%ds"));
    texts->addFormatString(QStringLiteral("strSHOW_MINUTES_SECONDS"), QStringLiteral("%dm, %ds"));
    texts->addFormatString(QStringLiteral("strSHOW_HOURS_MINUTES_SECONDS"), QStringLiteral("%dh, %dm, %ds"));
    texts->addFormatString(QStringLiteral("strSHOW_DAYS_HOURS_MINUTES_SECONDS"),
                           QStringLiteral("%dd, %dh, %dm, %ds"));
    // A default-constructed PlausibilityTexts and ConnectionTexts supply the default texts
    // registered under their keys below.
    const PlausibilityTexts german;
    texts->addString(QStringLiteral("strMSG_DIVISION_BY_ZERO"), strMSG_DIVISION_BY_ZERO);
    // The default of the save-failed message is whatever EDatabaseError holds when the module is
    // built; UpdateStrings later writes the translation back into it.
    texts->addString(QStringLiteral("strMSG_SAVE_FAILED"), EDatabaseError::saveFailedText());
    const ConnectionTexts connection;
    texts->addString(QStringLiteral("strMSG_DB_DRIVER_MISSING"), connection.driverMissing);
    texts->addString(QStringLiteral("strMSG_DB_NO_CONNECTION"), connection.noConnection);
    texts->addString(QStringLiteral("strMSG_DB_FILE_MISSING"), connection.fileMissing);
    texts->addString(QStringLiteral("strMSG_DB_FILE_UNREADABLE"), connection.fileUnreadable);
    texts->addString(QStringLiteral("strMSG_DB_FILE_REPLACED"), connection.fileReplaced);
    texts->addString(QStringLiteral("strMSG_DB_NOT_OPEN"), connection.notOpen);
    texts->addString(QStringLiteral("strPLAUSIBILITY_HEAD"), german.head);
    texts->addString(QStringLiteral("strPLAUSIBILITY_WATER_NEGATIVE"), german.waterNegative);
    texts->addString(QStringLiteral("strPLAUSIBILITY_WATER_OVER_100"), german.waterOver100);
    texts->addString(QStringLiteral("strPLAUSIBILITY_DAMPNESS_NEGATIVE"), german.dampnessNegative);
    texts->addString(QStringLiteral("strPLAUSIBILITY_DRY_MATTER_NEGATIVE"), german.dryMatterNegative);
    texts->addString(QStringLiteral("strPLAUSIBILITY_FOOT"), german.foot);
    texts->addString(QStringLiteral("strNEXT_STEP_TOTAL"), strNEXT_STEP_TOTAL);
    texts->addString(QStringLiteral("strNEXT_STEP_EMPTY_WEIGHT"), strNEXT_STEP_EMPTY_WEIGHT);
    texts->addString(QStringLiteral("strNEXT_STEP_WET_WEIGHT"), strNEXT_STEP_WET_WEIGHT);
    texts->addString(QStringLiteral("strNEXT_STEP_DRY_WEIGHT"), strNEXT_STEP_DRY_WEIGHT);
    texts->addString(QStringLiteral("strNEXT_STEP_DONE"), strNEXT_STEP_DONE);
    // Every field of both datasets gets a key "<object name>.DisplayLabel" whose default is the
    // field name; when a translation is applied, the container hands the text to setDisplayLabel
    // of that field.
    for (TDataSet *dataSet : {ADOMeasurementDataSet, ADOArchiveMeasurements}) {
        for (TField *field : dataSet->Fields()) {
            texts->addText(field->objectName() + QStringLiteral(".DisplayLabel"), field->FieldName(),
                           [field](const QString &text) { field->setDisplayLabel(text); });
        }
    }
    // After the server came back, the list is reloaded at the start of the next command (a weighing
    // window may be working on the current row right now).
    connect(ADOAccessConnection, &TSqlConnection::restored, this, [this] { _reloadDue = true; });
    // A write can fail before any language is chosen; its message is plain German then.
    installFaultTexts(false);
    // A language change copies the new texts into the statics and into the database and connection
    // texts.
    connect(texts, &LinkedTextContainer::OnChangeLanguage, this,
            [this] { siLangLinked_MeasurementDataModuleChangeLanguage(siLangLinked_MeasurementDataModule); });
}

TMeasurementDataModule::~TMeasurementDataModule() = default;

// A null clock falls back to the system clock, so _clock is never empty for now().
void TMeasurementDataModule::setClock(std::shared_ptr<const Clock> clock) {
    _clock = clock ? std::move(clock) : Clock::system();
}

// Converts the clock's time into the day count TDateTime uses, the same unit as the stored time
// fields.
TDateTime TMeasurementDataModule::now() const {
    return daysFromDateTime(_clock->now());
}

// Example: a pass over 300 rows reads the clock once, at its first row; the next pass, with a new
// calcPass number, reads it again.
TDateTime TMeasurementDataModule::calculationNow() {
    // Reading the clock costs more than the rest of a row's calculation; one reading serves
    // every row of a pass.
    const TDataSet *dataSet = ADOMeasurementDataSet;
    // Outside a calculation pass, such as when remainingDaysOfRows builds a sort key, the clock is
    // read fresh for each call.
    if (dataSet->State() != TDataSetState::CalcFields)
        return now();
    // Pass number 0 is never taken as cached, so a dataset that does not number its passes gets a
    // new reading for each row.
    if (_nowPass != dataSet->calcPass() || _nowPass == 0) {
        _passNow = now();
        _nowPass = dataSet->calcPass();
    }
    return _passNow;
}

void TMeasurementDataModule::SetConnectionString(const QString &connectionString) {
    ADOAccessConnection->setConnectionString(connectionString);
}

// Writes several fields of the current active row and posts them as one change. On failure the row
// does not keep the new values: a row that was already being edited gets back exactly the values
// this call overwrote, so edits the user had pending stay; otherwise the whole edit is cancelled.
// The exception is passed on in both cases.
void TMeasurementDataModule::writeAndPost(std::initializer_list<Write> writes) {
    TDataSet *dataSet = ADOMeasurementDataSet;
    // Read before Edit(), which changes the state this test depends on.
    const bool wasEditing =
        dataSet->State() == TDataSetState::Edit || dataSet->State() == TDataSetState::Insert;
    dataSet->Edit();
    // Kept in the same order as `writes`, so index i restores the i-th write.
    QVector<QVariant> before;
    for (const Write &write : writes)
        before << write.field->Value();
    for (const Write &write : writes)
        write.field->setValue(write.value);
    try {
        dataSet->Post();
    } catch (...) {
        // Nothing is half-written: the row shows again what the database holds, and a failed
        // weighing does not come back with the next post of the timer.
        if (wasEditing) {
            int i = 0;
            for (const Write &write : writes)
                write.field->setValue(before.at(i++));
        } else {
            dataSet->Cancel();
        }
        throw;
    }
}

// --- Results and remaining time ---------------------------------------------------------------

double TMeasurementDataModule::calcWaterContentInPercent() {
    // When no water content can be computed, the status goes back one step (4 becomes 3), the
    // message is shown and EAbort ends the caller's action; the status is posted before the
    // message, so the row is left one step back even when the message is dismissed.
    const int status = ADOMeasurementDataSetStatus->AsInteger();
    const double W = ADOMeasurementDataSetNassgewicht->AsFloat();
    const double E = ADOMeasurementDataSetLeergewicht->AsFloat();
    const double D = ADOMeasurementDataSetTrockengewicht->AsFloat();
    const std::optional<double> result = waterContentInPercent(E, W, D);
    if (!result) {
        writeAndPost({{ADOMeasurementDataSetStatus, status - 1}});
        messageService().showError(strMSG_DIVISION_BY_ZERO);
        throw EAbort();
    }
    // Only Wassergehalt is written; the status stays as it is when a result exists.
    writeAndPost({{ADOMeasurementDataSetWassergehalt, *result}});
    return *result;
}

// Writes only Feuchte from the three weights of the current row and leaves the status untouched.
double TMeasurementDataModule::calcDampnessInPercent() {
    const double W = ADOMeasurementDataSetNassgewicht->AsFloat();
    const double E = ADOMeasurementDataSetLeergewicht->AsFloat();
    const double D = ADOMeasurementDataSetTrockengewicht->AsFloat();
    const double result = dampnessInPercent(E, W, D);
    writeAndPost({{ADOMeasurementDataSetFeuchte, result}});
    return result;
}

// Writes only Trockensubstanz from the three weights of the current row and leaves the status
// untouched.
double TMeasurementDataModule::calcDryMatterInPercent() {
    const double W = ADOMeasurementDataSetNassgewicht->AsFloat();
    const double E = ADOMeasurementDataSetLeergewicht->AsFloat();
    const double D = ADOMeasurementDataSetTrockengewicht->AsFloat();
    const double result = dryMatterInPercent(E, W, D);
    writeAndPost({{ADOMeasurementDataSetTrockensubstanz, result}});
    return result;
}

namespace {

// The three step durations come from T1, T2 and T3 of the configuration; without a configuration a
// default StepDurations is used.
StepDurations durationsOf(const IConfigPtr &config) {
    return config ? StepDurations{config->getT1(), config->getT2(), config->getT3()} : StepDurations{};
}

} // namespace

// Builds a sort key for the remaining time. Column indexes, durations and the moment are taken
// once when the key is built, so every row of one sort is measured against the same moment; the
// key reads raw values by column index, so it works on rows that are not the current one.
TField::SortKey TMeasurementDataModule::remainingDaysOfRows() {
    const StepDurations durations = durationsOf(configFile());
    const TDateTime moment = calculationNow();
    const int status = ADOMeasurementDataSetStatus->Index();
    const int start = ADOMeasurementDataSetStartzeit->Index();
    const int weighed = ADOMeasurementDataSetWiegezeit->Index();
    const int wet = ADOMeasurementDataSetNasszeit->Index();
    return [=](const TRowValues &row) {
        // A missing time counts as 0, as the remaining time shown counts it.
        const auto day = [&row](int index) {
            return row.isNull(index) ? 0.0 : row.at(index).toDouble();
        };
        // Uses the same remainingDaysAt as CalculateTime, so the order matches the times the grid
        // shows.
        return remainingDaysAt(row.at(status).toInt(), day(start), day(weighed), day(wet), durations, moment);
    };
}

// Fills RESTZEIT and NEXTSTEP of the current row during a calculation pass; without a
// configuration it writes neither.
void TMeasurementDataModule::CalculateTime() {
    const IConfigPtr config = configFile();
    if (!config)
        return;
    QString nextStep;
    const TDateTime moment = calculationNow();
    const int status = ADOMeasurementDataSetStatus->AsInteger();
    // Each status names the step that comes next: 0 the total, 1 the empty weight, 2 the wet
    // weight, 3 the dry weight, 4 done.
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
    const double remainingDays = remainingDaysAt(
        status, ADOMeasurementDataSetStartzeit->AsDateTime(), ADOMeasurementDataSetWiegezeit->AsDateTime(),
        ADOMeasurementDataSetNasszeit->AsDateTime(), durationsOf(config), moment);
    // A status outside 0 to 4, or a next-step text that is empty, leaves NEXTSTEP as it is.
    if (!nextStep.isEmpty())
        ADOMeasurementDataSetNEXTSTEP->setAsString(nextStep);
    // Passed largest unit first; formatRemainingTime picks among them for the number of days left.
    const RemainingTimeFormats formats{strSHOW_DAYS_HOURS_MINUTES_SECONDS, strSHOW_HOURS_MINUTES_SECONDS,
                                       strSHOW_MINUTES_SECONDS, strSHOW_SECONDS};
    ADOMeasurementDataSetRESTZEIT->setAsString(formatRemainingTime(remainingDays, formats));
}

// The dataset argument is not needed, since the field members already point at the active list's
// fields.
void TMeasurementDataModule::ADOMeasurementDataSetCalcFields(TDataSet *DataSet) {
    Q_UNUSED(DataSet)
    CalculateTime();
}

// --- Entry operations ---------------------------------------------------------------------------

int TMeasurementDataModule::CreateEmptyMeasurementEntry(const QString &barcode) {
    // Starts a new measurement at status 1, so the empty weight is the first step asked for, with
    // the start time taken from the module's clock. Returns the ID the posted row holds; when the
    // post fails the insert is cancelled and the error passed on.
    TDataSet *dataSet = ADOMeasurementDataSet;
    dataSet->Insert();
    try {
        ADOMeasurementDataSetBarcode_schale->setAsString(barcode);
        ADOMeasurementDataSetStatus->setAsInteger(1);
        ADOMeasurementDataSetStartzeit->setAsDateTime(now());
        dataSet->Post();
    } catch (...) {
        // A row the database refused does not linger as a pending insert.
        dataSet->Cancel();
        throw;
    }
    return ADOMeasurementDataSetID->AsInteger();
}

// Writes the empty weight and moves to status 2 without asking, unlike SaveEmptyWeight, which asks
// before it replaces a shown value.
void TMeasurementDataModule::SetBasicWeight(double basicWeight) {
    writeAndPost({{ADOMeasurementDataSetLeergewicht, basicWeight},
                  {ADOMeasurementDataSetWiegezeit, now()},
                  {ADOMeasurementDataSetStatus, 2}});
}

// Writes the wet weight and moves to status 3 without asking whether to replace a shown value.
void TMeasurementDataModule::SetWetWeight(double wetWeight) {
    writeAndPost({{ADOMeasurementDataSetNassgewicht, wetWeight},
                  {ADOMeasurementDataSetNasszeit, now()},
                  {ADOMeasurementDataSetStatus, 3}});
}

// Moves straight to status 4 with no results computed and no plausibility check; SaveDryWeight
// does both.
void TMeasurementDataModule::SetDryWeight(double dryWeight) {
    writeAndPost({{ADOMeasurementDataSetTrockengewicht, dryWeight},
                  {ADOMeasurementDataSetTrockenzeit, now()},
                  {ADOMeasurementDataSetStatus, 4}});
}

// Returns false, with nothing written, when the field shows a value and the user declines to
// replace it.
bool TMeasurementDataModule::SaveEmptyWeight(double emptyWeight) {
    if (!AskForOverrideValue(ADOMeasurementDataSetLeergewicht))
        return false;
    writeAndPost({{ADOMeasurementDataSetLeergewicht, emptyWeight},
                  {ADOMeasurementDataSetWiegezeit, now()},
                  {ADOMeasurementDataSetStatus, 2}});
    return true;
}

// Like SaveEmptyWeight, and it stores the sample name in the same post.
bool TMeasurementDataModule::SaveWetWeight(double wetWeight, const QString &sampleName) {
    if (!AskForOverrideValue(ADOMeasurementDataSetNassgewicht))
        return false;
    writeAndPost({{ADOMeasurementDataSetNassgewicht, wetWeight},
                  {ADOMeasurementDataSetNasszeit, now()},
                  {ADOMeasurementDataSetStatus, 3},
                  {ADOMeasurementDataSetProbename, sampleName}});
    return true;
}

// Example: E = 10, W = 30, D = 10 gives a water content but D - E = 0, so the outcome is
// EqualToEmptyWeight and nothing is written. When the user declines to replace a shown dry weight,
// the save keeps its default outcome and nothing is written. When there is no water content, only
// the dry weight and its time are written.
TDryWeightSave TMeasurementDataModule::SaveDryWeight(double dryWeight) {
    TDryWeightSave save;
    const int status = ADOMeasurementDataSetStatus->AsInteger();
    const double E = ADOMeasurementDataSetLeergewicht->AsFloat();
    const double W = ADOMeasurementDataSetNassgewicht->AsFloat();
    const double D = dryWeight;
    const std::optional<double> water = waterContentInPercent(E, W, D);
    // A dried sample that weighs nothing has no dampness: nothing is asked and nothing written,
    // so the row keeps what it held and the same balance value does not raise the question again.
    if (water && D - E == 0) {
        save.outcome = TDryWeightSave::EqualToEmptyWeight;
        messageService().showError(strMSG_DRY_WEIGHT_EQUALS_EMPTY_WEIGHT);
        return save;
    }
    if (!AskForOverrideValue(ADOMeasurementDataSetTrockengewicht))
        return save;
    if (!water) {
        // The wet sample weighed nothing: the dry weight is kept, no result can be computed and
        // the measurement stays where it was.
        writeAndPost({{ADOMeasurementDataSetTrockengewicht, D},
                      {ADOMeasurementDataSetTrockenzeit, now()},
                      {ADOMeasurementDataSetStatus, status}});
        save.outcome = TDryWeightSave::NothingWeighedIn;
        messageService().showError(strMSG_DIVISION_BY_ZERO);
        return save;
    }
    save.waterContent = *water;
    save.dampness = dampnessInPercent(E, W, D);
    save.dryMatter = dryMatterInPercent(E, W, D);
    // Uses the texts of the current language, as last copied by UpdateStrings.
    save.problems = plausibilityProblems(save.waterContent, save.dampness, save.dryMatter, plausibilityTexts);
    save.outcome = save.problems.isEmpty() ? TDryWeightSave::Finished : TDryWeightSave::Implausible;
    // Implausible results are kept for the record, but the measurement stays unfinished.
    writeAndPost({{ADOMeasurementDataSetTrockengewicht, D},
                  {ADOMeasurementDataSetTrockenzeit, now()},
                  {ADOMeasurementDataSetWassergehalt, save.waterContent},
                  {ADOMeasurementDataSetFeuchte, save.dampness},
                  {ADOMeasurementDataSetTrockensubstanz, save.dryMatter},
                  {ADOMeasurementDataSetStatus, save.outcome == TDryWeightSave::Finished ? 4 : status}});
    return save;
}

// Refreshes the texts first, so the messages of the weighing that follows are in the current
// language. Returns whether a row with this barcode is now the current row.
bool TMeasurementDataModule::SelectMeasurementEntry(const QString &barcode) {
    UpdateStrings();
    // A list that could not be reopened (the server was away) is opened again on the next look-up,
    // and one read before the server restarted is read again.
    if (!ADOMeasurementDataSet->Active() || _reloadDue)
        ReloadActiveList();
    return ADOMeasurementDataSet->Locate(QStringLiteral("Barcode_schale"), barcode);
}

void TMeasurementDataModule::SetProbename(const QString &probename) {
    writeAndPost({{ADOMeasurementDataSetProbename, probename}});
}

// The text of the current language for `key`, or its default when there is no translation.
QString TMeasurementDataModule::text(const QString &key) const {
    return siLangLinked_MeasurementDataModule->GetTextOrDefault(key);
}

// Only stored fields count: calculated ones such as RESTZEIT change at every pass and would make
// the same refused change look like a new one.
QVector<QVariant> TMeasurementDataModule::storedValuesOfCurrentRow() const {
    QVector<QVariant> values;
    for (const TField *field : ADOMeasurementDataSet->Fields())
        if (!field->Calculated())
            values << field->Value();
    return values;
}

// Lists the pending change as "ID n" followed by one "label: old → new" line per changed field; a
// new row with no ID yet gets no ID line.
QString TMeasurementDataModule::pendingChangeText(TDataSet *dataSet) const {
    QStringList lines;
    const TField *id = dataSet->FindField(QStringLiteral("ID"));
    if (id && !id->IsNull())
        lines << QStringLiteral("ID %1").arg(id->AsInteger());
    for (const TField *field : dataSet->changedFields())
        lines << QStringLiteral("%1: %2 \u2192 %3")
                     .arg(field->DisplayLabel(), field->OldDisplayText(), field->DisplayText());
    return lines.join(QLatin1Char('\n'));
}

// Clears the reload flag before reopening, reloads the whole list and moves back to the row with
// `id`; an invalid id leaves the cursor where Open puts it.
void TMeasurementDataModule::reopenActiveAt(const QVariant &id) {
    TDataSet *dataSet = ADOMeasurementDataSet;
    _reloadDue = false;
    dataSet->Close();
    dataSet->Open();
    if (id.isValid())
        dataSet->Locate(QStringLiteral("ID"), id);
}

// Returns true when nothing was pending, the post succeeded or the list was reloaded; false when
// the post was skipped or the user kept a change the database refused. A change refused before is
// not posted again while the same row holds the same stored values, unless retryRefused is set.
// Example: a post of row 5 with values V is refused; the next call for row 5 with V returns false
// at once; once the user edits a field the values differ and the post is tried again.
bool TMeasurementDataModule::PostActiveRow(bool retryRefused) {
    TDataSet *dataSet = ADOMeasurementDataSet;
    if (dataSet->State() != TDataSetState::Edit && dataSet->State() != TDataSetState::Insert)
        return true;
    // A call that arrives while the question below is still open, for example from a timer, does
    // nothing.
    if (_askingAboutRefusal)
        return false;
    const QVector<QVariant> pending = storedValuesOfCurrentRow();
    if (!retryRefused && dataSet->Modified() && _refusedRow == dataSet->currentRow() &&
        pending == _refusedChange)
        return false;
    try {
        dataSet->Post();
        _refusedRow = -1;
        _refusedChange.clear();
        return true;
    } catch (const EDatabaseError &error) {
        // Whatever the fault, the same change is not tried again at every tick.
        _refusedRow = dataSet->currentRow();
        _refusedChange = pending;
        // Only a row changed elsewhere leads to the question; every other database fault goes to
        // the caller.
        if (error.fault() != TDatabaseFault::Changed)
            throw;
        // Taken before Cancel and the reload, so the same measurement can be found again
        // afterwards.
        const QVariant id = ADOMeasurementDataSetID->Value();
        bool reload = false;
        // The flag is cleared whether the question returns or throws.
        _askingAboutRefusal = true;
        try {
            reload = messageService().askYesNo(text(QStringLiteral("strMSG_RELOAD_CHANGED_ROW")) +
                                               QStringLiteral("\n\n") + pendingChangeText(dataSet));
        } catch (...) {
            _askingAboutRefusal = false;
            throw;
        }
        _askingAboutRefusal = false;
        if (!reload)
            return false;
        // The user chose to reload: the pending change is discarded and the refusal forgotten,
        // since the reloaded row holds what the database has.
        dataSet->Cancel();
        _refusedRow = -1;
        _refusedChange.clear();
        reopenActiveAt(id);
        return true;
    }
}

// A closed list is simply opened. An open list first posts its pending change, retrying one
// refused before, and is reopened at the row it showed; when the change is not posted the reload
// is skipped so the change is not lost. A database fault other than a changed row goes to the
// caller, with no reload.
void TMeasurementDataModule::ReloadActiveList() {
    TDataSet *dataSet = ADOMeasurementDataSet;
    if (!dataSet->Active()) {
        _reloadDue = false;
        dataSet->Open();
        return;
    }
    // An empty list has no current ID to return to.
    const QVariant id = dataSet->IsEmpty() ? QVariant() : ADOMeasurementDataSetID->Value();
    if (!PostActiveRow(true))
        return;
    reopenActiveAt(id);
}

// Posts a pending change before closing; when the database refuses it, the change is dropped, and
// the error is shown with the text of what was lost, captured before Cancel discards it. Only
// EDatabaseError is handled; any other exception leaves the list open.
void TMeasurementDataModule::closeDroppingRefused(TDataSet *dataSet) {
    if (dataSet->State() == TDataSetState::Edit || dataSet->State() == TDataSetState::Insert) {
        try {
            dataSet->Post();
        } catch (const EDatabaseError &error) {
            const QString change = pendingChangeText(dataSet);
            dataSet->Cancel();
            messageService().showError(error.message() + QStringLiteral("\n\n") +
                                       text(QStringLiteral("strMSG_CHANGE_DROPPED")) + QStringLiteral("\n") +
                                       change);
        }
    }
    dataSet->Close();
}

// The remembered refusal belongs to rows that are about to be closed, so it is forgotten first.
void TMeasurementDataModule::CloseLists() {
    _refusedRow = -1;
    _refusedChange.clear();
    closeDroppingRefused(ADOMeasurementDataSet);
    closeDroppingRefused(ADOArchiveMeasurements);
}

// A field that shows no text has nothing to replace, so the question is asked only when a value is
// shown.
bool TMeasurementDataModule::AskForOverrideValue(TField *floatfield) {
    if (floatfield->DisplayText().isEmpty())
        return true;
    return messageService().askYesNo(strMSG_OVERRIDE_EXISTING_VAL);
}

// Each entry names a column and the two members, one per dataset, that point at its field, so both
// sets of members are filled by one loop over the same names.
void TMeasurementDataModule::bindFieldMembers() {
    using M = TMeasurementDataModule;
    const struct {
        const char *name;
        TField *M::*active;
        TField *M::*archive;
    } members[] = {
        {"ID", &M::ADOMeasurementDataSetID, &M::ADOArchiveMeasurementsID},
        {"Barcode_schale", &M::ADOMeasurementDataSetBarcode_schale, &M::ADOArchiveMeasurementsBarcode_schale},
        {"Startzeit", &M::ADOMeasurementDataSetStartzeit, &M::ADOArchiveMeasurementsStartzeit},
        {"Leergewicht", &M::ADOMeasurementDataSetLeergewicht, &M::ADOArchiveMeasurementsLeergewicht},
        {"Wiegezeit", &M::ADOMeasurementDataSetWiegezeit, &M::ADOArchiveMeasurementsWiegezeit},
        {"Probename", &M::ADOMeasurementDataSetProbename, &M::ADOArchiveMeasurementsProbename},
        {"Nassgewicht", &M::ADOMeasurementDataSetNassgewicht, &M::ADOArchiveMeasurementsNassgewicht},
        {"Nasszeit", &M::ADOMeasurementDataSetNasszeit, &M::ADOArchiveMeasurementsNasszeit},
        {"Trockengewicht", &M::ADOMeasurementDataSetTrockengewicht, &M::ADOArchiveMeasurementsTrockengewicht},
        {"Trockensubstanz", &M::ADOMeasurementDataSetTrockensubstanz,
         &M::ADOArchiveMeasurementsTrockensubstanz},
        {"Trockenzeit", &M::ADOMeasurementDataSetTrockenzeit, &M::ADOArchiveMeasurementsTrockenzeit},
        {"Wassergehalt", &M::ADOMeasurementDataSetWassergehalt, &M::ADOArchiveMeasurementsWassergehalt},
        {"Feuchte", &M::ADOMeasurementDataSetFeuchte, &M::ADOArchiveMeasurementsFeuchte},
        {"Zusatzdaten1", &M::ADOMeasurementDataSetZusatzdaten1, &M::ADOArchiveMeasurementsZusatzdaten1},
        {"Zusatzdaten2", &M::ADOMeasurementDataSetZusatzdaten2, &M::ADOArchiveMeasurementsZusatzdaten2},
        {"Status", &M::ADOMeasurementDataSetStatus, &M::ADOArchiveMeasurementsStatus},
    };
    for (const auto &member : members) {
        const QString name = QString::fromLatin1(member.name);
        this->*member.active = ADOMeasurementDataSet->FieldByName(name);
        this->*member.archive = ADOArchiveMeasurements->FieldByName(name);
    }
}

// The statics are shared by every instance of the module, so the last call sets the texts all of
// them use. The database error texts and the connection texts are updated in the same call.
void TMeasurementDataModule::UpdateStrings() {
    const LinkedTextContainer *texts = siLangLinked_MeasurementDataModule;
    strMSG_OVERRIDE_EXISTING_VAL = texts->GetTextOrDefault(QStringLiteral("strMSG_OVERRIDE_EXISTING_VAL"));
    strSHOW_SECONDS = texts->GetTextOrDefault(QStringLiteral("strSHOW_SECONDS"));
    strSHOW_MINUTES_SECONDS = texts->GetTextOrDefault(QStringLiteral("strSHOW_MINUTES_SECONDS"));
    strSHOW_HOURS_MINUTES_SECONDS = texts->GetTextOrDefault(QStringLiteral("strSHOW_HOURS_MINUTES_SECONDS"));
    strSHOW_DAYS_HOURS_MINUTES_SECONDS =
        texts->GetTextOrDefault(QStringLiteral("strSHOW_DAYS_HOURS_MINUTES_SECONDS"));
    strMSG_DIVISION_BY_ZERO = texts->GetTextOrDefault(QStringLiteral("strMSG_DIVISION_BY_ZERO"));
    EDatabaseError::saveFailedText() = texts->GetTextOrDefault(QStringLiteral("strMSG_SAVE_FAILED"));
    // Given in the order head, water negative, water over 100, dampness negative, dry matter
    // negative, foot, as in the constructor's keys.
    plausibilityTexts = {texts->GetTextOrDefault(QStringLiteral("strPLAUSIBILITY_HEAD")),
                         texts->GetTextOrDefault(QStringLiteral("strPLAUSIBILITY_WATER_NEGATIVE")),
                         texts->GetTextOrDefault(QStringLiteral("strPLAUSIBILITY_WATER_OVER_100")),
                         texts->GetTextOrDefault(QStringLiteral("strPLAUSIBILITY_DAMPNESS_NEGATIVE")),
                         texts->GetTextOrDefault(QStringLiteral("strPLAUSIBILITY_DRY_MATTER_NEGATIVE")),
                         texts->GetTextOrDefault(QStringLiteral("strPLAUSIBILITY_FOOT"))};
    strNEXT_STEP_TOTAL = texts->GetTextOrDefault(QStringLiteral("strNEXT_STEP_TOTAL"));
    strNEXT_STEP_EMPTY_WEIGHT = texts->GetTextOrDefault(QStringLiteral("strNEXT_STEP_EMPTY_WEIGHT"));
    strNEXT_STEP_WET_WEIGHT = texts->GetTextOrDefault(QStringLiteral("strNEXT_STEP_WET_WEIGHT"));
    strNEXT_STEP_DRY_WEIGHT = texts->GetTextOrDefault(QStringLiteral("strNEXT_STEP_DRY_WEIGHT"));
    strNEXT_STEP_DONE = texts->GetTextOrDefault(QStringLiteral("strNEXT_STEP_DONE"));
    strMSG_DRY_WEIGHT_EQUALS_EMPTY_WEIGHT =
        texts->GetTextOrDefault(QStringLiteral("strMSG_DRY_WEIGHT_EQUALS_EMPTY_WEIGHT"));
    // The fault texts now go both into the statics and into EDatabaseError.
    installFaultTexts(true);
    ADOAccessConnection->setTexts({texts->GetTextOrDefault(QStringLiteral("strMSG_DB_DRIVER_MISSING")),
                                   texts->GetTextOrDefault(QStringLiteral("strMSG_DB_NO_CONNECTION")),
                                   texts->GetTextOrDefault(QStringLiteral("strMSG_DB_FILE_MISSING")),
                                   texts->GetTextOrDefault(QStringLiteral("strMSG_DB_FILE_UNREADABLE")),
                                   texts->GetTextOrDefault(QStringLiteral("strMSG_DB_FILE_REPLACED")),
                                   texts->GetTextOrDefault(QStringLiteral("strMSG_DB_NOT_OPEN"))});
}

// Copies each database fault's text into EDatabaseError, and into the module's static slot only
// when fillSlots is set. The constructor passes false, so an error raised before any language is
// applied uses the German default while the statics stay empty until UpdateStrings.
void TMeasurementDataModule::installFaultTexts(bool fillSlots) {
    const LinkedTextContainer *texts = siLangLinked_MeasurementDataModule;
    const struct {
        QString *slot;
        const char *key;
        TDatabaseFault fault;
    } faults[] = {
        {&strMSG_DB_DISK_FULL, "strMSG_DB_DISK_FULL", TDatabaseFault::DiskFull},
        {&strMSG_DB_READ_ONLY, "strMSG_DB_READ_ONLY", TDatabaseFault::ReadOnly},
        {&strMSG_DB_IO_ERROR, "strMSG_DB_IO_ERROR", TDatabaseFault::IoError},
        {&strMSG_DB_LOCKED, "strMSG_DB_LOCKED", TDatabaseFault::Locked},
        {&strMSG_DB_CONNECTION_LOST, "strMSG_DB_CONNECTION_LOST", TDatabaseFault::ConnectionLost},
        {&strMSG_BARCODE_EXISTS, "strMSG_BARCODE_EXISTS", TDatabaseFault::Duplicate},
    };
    for (const auto &fault : faults) {
        const QString text = texts->GetTextOrDefault(QString::fromLatin1(fault.key));
        if (fillSlots)
            *fault.slot = text;
        EDatabaseError::faultText(fault.fault) = text;
    }
}

// Sender is not needed; any language change refreshes the same texts.
void TMeasurementDataModule::siLangLinked_MeasurementDataModuleChangeLanguage(QObject *Sender) {
    Q_UNUSED(Sender)
    UpdateStrings();
}
