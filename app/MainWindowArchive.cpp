// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's archive: the tab change between the active measurements and the archive, the
// filter group's dates and the "Start" command that loads finished measurements, and the archive
// view's navigator bar.
#include "app/GridNavigator.h"
#include "app/GridTableView.h"
#include "app/MainWindow.h"
#include "app/Ribbon.h"
#include "app/UserSession.h"
#include "dialogs/ChangedRowQuestion.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "store/ArchiveFilter.h"
#include "store/MeasurementStore.h"
#include "support/DateTimeHelpers.h"
#include "support/Exceptions.h"
#include "support/GeneralError.h"
#include "support/MessageService.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr int kArchiveTab = 1;
constexpr int kActiveLevel = 0;
const QDate kArchiveStart(2000, 1, 1);
// A date field at this date is empty: it shows nothing, and "Start" refuses it.
const QDate kEmptyDate(100, 1, 1);

bool isEmpty(const QDateEdit *field) {
    return field->date() == kEmptyDate;
}

// A program-made value is no change of the user's.
void setQuietly(QDateEdit *field, const QDateTime &value) {
    const QSignalBlocker blocker(field);
    field->setDateTime(value);
}

// Delete or Backspace over the whole text empties a date field, as the user may do with any field.
class DateFieldEmptying : public QObject {
public:
    explicit DateFieldEmptying(QDateEdit *field)
        : QObject(field)
        , _field(field) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != _field || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Delete && key->key() != Qt::Key_Backspace)
            return false;
        const QLineEdit *text = _field->findChild<QLineEdit *>();
        if (!text || text->selectedText() != text->text())
            return false;
        // At the very minimum, time of day included, the field shows its empty text.
        _field->setDateTime(_field->minimumDateTime());
        return true;
    }

private:
    QDateEdit *_field;
};

// A date typed after a click into the field is a whole date, from its first section on, wherever
// the click put the cursor: digits typed into the middle of the year would make another date
// ("01.12.2026" became 30.12.2026). A separator typed after a section filled up and moved on by
// itself is the one already passed, not a step to the next section. The arrow keys still change
// the section clicked.
class WholeDateTyping : public QObject {
public:
    explicit WholeDateTyping(QDateEdit *field)
        : QObject(field)
        , _field(field)
        , _text(field->findChild<QLineEdit *>()) {
        field->installEventFilter(this);
        // The click lands on the field's text.
        if (_text)
            _text->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != _field && watched != _text)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            _clicked = true;
            _sectionOfLastDigit = -1;
            break;
        case QEvent::FocusOut:
            _clicked = false;
            _sectionOfLastDigit = -1;
            break;
        case QEvent::KeyPress:
            return watched == _field && typed(static_cast<QKeyEvent *>(event));
        default:
            break;
        }
        return false;
    }

private:
    // True when the key is swallowed.
    bool typed(const QKeyEvent *key) {
        const QString text = key->text();
        const bool digit = !text.isEmpty() && text.front().isDigit();
        const bool separator = !text.isEmpty() && !digit && text.front().isPrint() && !text.front().isSpace();
        if (digit && _clicked) {
            _field->setCurrentSectionIndex(0);
            _field->setSelectedSection(_field->sectionAt(0));
        }
        _clicked = false;
        if (digit) {
            _sectionOfLastDigit = _field->currentSectionIndex();
            return false;
        }
        const bool passed =
            separator && _sectionOfLastDigit >= 0 && _field->currentSectionIndex() > _sectionOfLastDigit;
        _sectionOfLastDigit = -1;
        return passed;
    }

    QDateEdit *_field;
    QLineEdit *_text;
    bool _clicked = false;
    // The section the last digit was typed into; -1 after any other key.
    int _sectionOfLastDigit = -1;
};

// Enter in a filter field runs "Start" with what the field shows.
class EnterRunsStart : public QObject {
public:
    EnterRunsStart(QWidget *field, QAction *start)
        : QObject(field)
        , _field(field)
        , _start(start) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != _field || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // A number or date half typed is taken as far as it reads.
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(_field))
            spin->interpretText();
        _start->trigger();
        return true;
    }

private:
    QWidget *_field;
    QAction *_start;
};

} // namespace

QString MainWindow::strMSG_DATE_IS_EMPTY;
QString MainWindow::strMSG_DELETE_RECORD;
QString MainWindow::strMSG_CHANGE_RECORD;
QString MainWindow::strASK_REASON;
QString MainWindow::strREASON_CHOICES;
QString MainWindow::strMSG_REASON_REQUIRED;

QString MainWindow::strMSG_NO_MEASUREMENT_MATCHES;

void MainWindow::updateArchiveStrings() {
    fillStringTable(*languageLink, {{"strMSG_DATE_IS_EMPTY", &strMSG_DATE_IS_EMPTY},
                                    {"strMSG_DELETE_RECORD", &strMSG_DELETE_RECORD},
                                    {"strMSG_CHANGE_RECORD", &strMSG_CHANGE_RECORD},
                                    {"strASK_REASON", &strASK_REASON},
                                    {"strREASON_CHOICES", &strREASON_CHOICES},
                                    {"strMSG_REASON_REQUIRED", &strMSG_REASON_REQUIRED},
                                    {"strMSG_NO_MEASUREMENT_MATCHES", &strMSG_NO_MEASUREMENT_MATCHES}});
    // Said in the grid, not in a message box: the filter fields keep the keyboard for the next try.
    archiveView->setEmptyText(strMSG_NO_MEASUREMENT_MATCHES);
}

bool MainWindow::askArchiveReason(const QString &question) {
    // The shortcut and a pending cell edit reach here too; the role decides before anything is asked.
    if (!_store || !session->may(Permission::EditArchive))
        return false;
    // The question names the measurement concerned.
    const QString sample = _store->archiveValue(MeasurementFieldId::SampleName).displayText();
    const QString asked = question.arg(_store->archiveValue(MeasurementFieldId::Id).displayText(),
                                       _store->archiveValue(MeasurementFieldId::Barcode).displayText(),
                                       sample.isEmpty() ? QStringLiteral("–") : sample) +
                          QStringLiteral("\n\n") + strASK_REASON;
    const std::optional<QString> reason =
        messageService().askReason(asked, strREASON_CHOICES.split(QLatin1Char('|'), Qt::SkipEmptyParts));
    if (!reason)
        return false;
    if (reason->isEmpty()) {
        messageService().showError(strMSG_REASON_REQUIRED);
        return false;
    }
    // The audit trail keeps the reason with the change.
    _store->connection().setNextWriteReason(*reason);
    return true;
}

void MainWindow::createArchiveView() {
    // The archive level: the view, and its navigator bar underneath.
    archivePage = new QWidget;
    archivePage->setObjectName(QStringLiteral("cxGrid1Level2"));
    auto *layout = new QVBoxLayout(archivePage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    gridPages->removeWidget(archiveView);
    layout->addWidget(archiveView, 1);
    // The stack hid the view when it let go of it.
    archiveView->show();
    archiveNavigator = new GridNavigator(archiveView, archivePage);
    layout->addWidget(archiveNavigator);
    // The statistics of the filter's rows, under the grid.
    archiveSummaryLabel = new QLabel(archivePage);
    archiveSummaryLabel->setObjectName(QStringLiteral("lblArchiveSummary"));
    archiveSummaryLabel->setWordWrap(true);
    archiveSummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    archiveSummaryLabel->setContentsMargins(6, 3, 6, 3);
    layout->addWidget(archiveSummaryLabel);
    gridPages->insertWidget(1, archivePage);
    // The archive's columns share the grid's width.
    archiveView->setAutoWidth(true);
    // A finished measurement goes only when the user agrees and says why.
    archiveNavigator->setConfirmDelete([this] { return askArchiveReason(strMSG_DELETE_RECORD); });
    auto *deleteKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), archiveView);
    deleteKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(deleteKey, &QShortcut::activated, this,
            [this] { archiveNavigator->execute(GridNavigator::Delete); });

    for (QDateEdit *field : {dateFromEdit, dateToEdit}) {
        field->setDisplayFormat(shortDateFormat(field->locale()));
        field->setMinimumDate(kEmptyDate);
        field->setSpecialValueText(QStringLiteral(" "));
        field->installEventFilter(new DateFieldEmptying(field));
        new WholeDateTyping(field);
    }
    for (QWidget *field : std::initializer_list<QWidget *>{dateFromEdit, dateToEdit, idFromEdit, idToEdit,
                                                           sampleFilter, notesFilter})
        field->installEventFilter(new EnterRunsStart(field, loadArchiveAction));
    // The tabs from the keyboard, whatever the language: Ctrl+1 the active measurements, Ctrl+2
    // the archive, where the "Von" field takes the keyboard.
    for (const int tab : {0, kArchiveTab}) {
        auto *key = new QShortcut(QKeySequence(Qt::CTRL | (Qt::Key_1 + tab)), this);
        connect(key, &QShortcut::activated, this, [this, tab] {
            ribbon->setCurrentIndex(tab);
            if (ribbon->currentIndex() == kArchiveTab)
                dateFromEdit->setFocus(Qt::ShortcutFocusReason);
            else
                gridPages->currentWidget()->setFocus(Qt::ShortcutFocusReason);
        });
    }
    connect(dateFromEdit, &QDateTimeEdit::dateTimeChanged, this, &MainWindow::dateFromChanged);
    connect(dateToEdit, &QDateTimeEdit::dateTimeChanged, this, &MainWindow::dateToChanged);
    connect(ribbon, &Ribbon::currentChanged, this, [this] { runGuarded([this] { ribbonTabChanged(); }); });
    connect(loadArchiveAction, &QAction::triggered, this, [this] { runGuarded([this] { loadArchive(); }); });
}

void MainWindow::dateFromChanged() {
    _dateChanged = true;
}

void MainWindow::dateToChanged() {
    _dateChanged = true;
}

void MainWindow::ribbonTabChanged() {
    if (!_shown)
        return;
    if (ribbon->currentIndex() == kArchiveTab) {
        // Durations edited in config.ini take effect from here on. A value that does not convert
        // ends the tab change here: level, dates and counter stay as they were.
        if (_config)
            keepGoingWithoutConfigFile([this] { _config->refresh(); });
        gridPages->setCurrentWidget(archivePage);
        setQuietly(dateToEdit, QDateTime::currentDateTime());
        if (_counter < 1)
            setQuietly(dateFromEdit, dateTimeFromDays(_config ? _config->getLastFrom() : 0.0));
        ++_counter;
        _dateChanged = false;
        // The archive keeps the rows of the last "Start".
        return;
    }
    // The grid follows the tab first, so a database that fails to reopen does not leave the
    // archive shown under the active tab.
    gridPages->setCurrentIndex(kActiveLevel);
    if (_store && _config) {
        // Measurements finished meanwhile leave the list.
        askAboutChangedRow(*_store, _store->reloadActiveList());
    }
}

void MainWindow::loadArchive() {
    // An empty date stops the command before anything is stored or closed.
    if (isEmpty(dateFromEdit) || isEmpty(dateToEdit))
        throw Exception(strMSG_DATE_IS_EMPTY);

    QDate from = dateFromEdit->date();
    // Up to and including midnight after the last day.
    const QDate until = dateToEdit->date().addDays(1);
    const int idFrom = idFromEdit->value();
    const int idTo = idToEdit->value();
    const QString name = sampleFilter->text();
    const QString additionalData = notesFilter->text();

    // A search by number or text with dates the user left alone covers everything since 2000.
    const bool otherFilter =
        idTo != 0 || idFrom != 0 || name != QLatin1String("%") || additionalData != QLatin1String("%");
    if (!_dateChanged && otherFilter) {
        from = kArchiveStart;
        setQuietly(dateFromEdit, QDateTime(from, QTime(0, 0)));
    }

    // The next run starts its range where this one ended.
    if (_config)
        keepGoingWithoutConfigFile(
            [this] { _config->setLastFrom(daysFromDateTime(dateToEdit->dateTime())); });
    if (!_store)
        return;

    ArchiveFilter filter;
    filter.from = QDateTime(from, QTime(0, 0));
    filter.until = QDateTime(until, QTime(0, 0));
    filter.idFrom = idFrom;
    filter.idTo = idTo;
    filter.namePattern = name;
    filter.notesPattern = additionalData;
    _store->openArchive(filter);
    summarizeArchive();
}
