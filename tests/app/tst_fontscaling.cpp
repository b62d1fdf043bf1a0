// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GridTableView.h"
#include "app/MainWindow.h"
#include "app/QuarvelProgram.h"
#include "app/Ribbon.h"
#include "dialogs/AdditionalDataDialog.h"
#include "dialogs/BarcodeDialog.h"
#include "dialogs/DryWeightDialog.h"
#include "dialogs/EmptyWeightDialog.h"
#include "dialogs/EntryDialog.h"
#include "dialogs/WetWeightDialog.h"
#include "i18n/LanguageModule.h"
#include "store/FieldFormats.h"
#include "store/MeasurementStore.h"
#include "support/DesignScale.h"
#include "support/ProgramFolders.h"
#include "tests/app/ProgramHome.h"
#include "tests/common/PrivateUserFolders.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

namespace {

// The application's font `stretch` percent as wide as usual; the windows' own fonts take it over.
void setFontStretch(int stretch) {
    QFont font = QApplication::font();
    font.setStretch(stretch);
    QApplication::setFont(font);
}

QString plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

// What does not fit, "widget: text (needed > available)"; empty when everything fits.
QStringList unfitLabels(const QWidget *root) {
    QStringList unfit;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty() || !label->pixmap().isNull() ||
            label->wordWrap())
            continue;
        const int needed = label->fontMetrics().horizontalAdvance(plain(label->text()));
        if (needed > label->contentsRect().width())
            unfit << QStringLiteral("%1: %2 (%3 > %4)")
                         .arg(label->objectName(), label->text())
                         .arg(needed)
                         .arg(label->contentsRect().width());
    }
    for (const QPushButton *button : root->findChildren<QPushButton *>()) {
        if (!button->isVisibleTo(root))
            continue;
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        const int needed = button->fontMetrics().horizontalAdvance(plain(button->text())) + 2 * margin;
        if (needed > button->width())
            unfit << QStringLiteral("%1: %2 (%3 > %4)")
                         .arg(button->objectName(), button->text())
                         .arg(needed)
                         .arg(button->width());
    }
    for (const QToolButton *button : root->findChildren<QToolButton *>()) {
        if (!button->isVisibleTo(root) || button->text().isEmpty())
            continue;
        const int needed = button->fontMetrics().horizontalAdvance(plain(button->text()));
        if (needed > button->contentsRect().width())
            unfit << QStringLiteral("%1: %2 (%3 > %4)")
                         .arg(button->objectName(), button->text())
                         .arg(needed)
                         .arg(button->contentsRect().width());
    }
    return unfit;
}

// Whether `caption` can be broken at its spaces into at most two lines that are each at most
// `width` pixels wide.
bool fitsInTwoLines(const QString &caption, const QFontMetrics &metrics, int width) {
    const QStringList words = caption.simplified().split(QLatin1Char(' '));
    if (metrics.horizontalAdvance(caption.simplified()) <= width)
        return true;
    for (int split = 1; split < words.size(); ++split)
        if (metrics.horizontalAdvance(words.mid(0, split).join(QLatin1Char(' '))) <= width &&
            metrics.horizontalAdvance(words.mid(split).join(QLatin1Char(' '))) <= width)
            return true;
    return false;
}

// Captions that do not fit their columns, on at most two lines in a header high enough for two.
QStringList unfitCaptions(const GridTableView *view) {
    QStringList unfit;
    const QHeaderView *header = view->horizontalHeader();
    const QFontMetrics metrics = header->fontMetrics();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const bool twoLines = header->height() >= 2 * metrics.height() + 2 * margin;
    for (const GridColumn &column : view->columns()) {
        const int section = view->sectionOf(column.name);
        if (section < 0 || header->isSectionHidden(section))
            continue;
        const QString caption = view->model()->headerData(section, Qt::Horizontal).toString();
        const int width = header->sectionSize(section) - 2 * margin;
        const bool oneLine = metrics.horizontalAdvance(caption) <= width;
        if (!oneLine && !(twoLines && fitsInTwoLines(caption, metrics, width)))
            unfit << QStringLiteral("%1: %2 (%3 > %4)")
                         .arg(column.name, caption)
                         .arg(metrics.horizontalAdvance(caption))
                         .arg(width);
    }
    return unfit;
}

// Cells whose text is cut in the view, "column row: text (needed > available)", as the view
// itself measures a cut text (it shows the whole one as tool tip then). Notes of several lines
// are left out: they wrap.
QStringList cutValues(const GridTableView *view) {
    QStringList cut;
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    for (const GridColumn &column : view->columns()) {
        const int section = view->sectionOf(column.name);
        if (section < 0 || view->horizontalHeader()->isSectionHidden(section) || column.multiLine)
            continue;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex index = view->model()->index(row, section);
            const QString text = index.data().toString();
            const int needed = view->fontMetrics().horizontalAdvance(text);
            // The cell is painted inside its grid line; its text's width is rounded here.
            const int available = view->visualRect(index).width() - 2 * margin - (view->showGrid() ? 1 : 0);
            if (needed > available)
                cut << QStringLiteral("%1 %2: %3 (%4 > %5)")
                           .arg(column.name)
                           .arg(row)
                           .arg(text)
                           .arg(needed)
                           .arg(available);
        }
    }
    return cut;
}

// Measurements with values of the usual size, at every step: a dish in the oven for days, and
// finished ones with results.
void addTypicalMeasurements(QSqlDatabase db) {
    const QDateTime now = QDateTime::currentDateTime();
    const auto at = [&now](double daysAgo) {
        return sqlDateTimeText(daysFromDateTime(now) - daysAgo);
    };
    QSqlQuery query(db);
    const auto add = [&query](const QVariantList &values) {
        query.prepare(QStringLiteral(
            "INSERT INTO Measurement (Barcode_schale, Status, Startzeit, Leergewicht, Wiegezeit, Probename, "
            "Nassgewicht, Nasszeit, Trockengewicht, Trockenzeit, Wassergehalt, Feuchte, Trockensubstanz, "
            "Zusatzdaten1) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        for (const QVariant &value : values)
            query.addBindValue(value);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    };
    const QVariant none(QMetaType(QMetaType::QString));
    const QVariant noNumber(QMetaType(QMetaType::Double));
    add({"D28", 1, at(0.01), noNumber, none, none, noNumber, none, noNumber, none, noNumber, noNumber,
         noNumber, none});
    add({"D29", 2, at(0.9), 25.123, at(0.89), none, noNumber, none, noNumber, none, noNumber, noNumber,
         noNumber, none});
    add({"D30", 3, at(28.9), 25.123, at(28.9), "Mais Silo 4", 125.456, at(28.8), noNumber, none, noNumber,
         noNumber, noNumber, "Kunde A"});
    for (int day = 1; day <= 12; ++day)
        add({QStringLiteral("F%1").arg(day), 4, at(day + 0.5), 25.123, at(day + 0.49), "Heu 12", 125.456,
             at(day + 0.48), 49.876, at(day), 75.25, 304.05, 24.75, "Kunde B"});
}
// A dataset-like model: fields named under kFieldNameRole.
class FieldModel : public QStandardItemModel {
public:
    explicit FieldModel(const QStringList &fields)
        : QStandardItemModel(2, static_cast<int>(fields.size())) {
        for (int i = 0; i < fields.size(); ++i) {
            setHeaderData(i, Qt::Horizontal, fields[i], Qt::DisplayRole);
            setHeaderData(i, Qt::Horizontal, fields[i], kFieldNameRole);
        }
    }
};

QList<GridColumn> twoColumns() {
    return {{"viewProbename", "Probename", "", true, 86, false, false, {}},
            {"viewStartzeit", "Startzeit", "Start", true, 40, false, false, {}}};
}

} // namespace

// Designed pixel sizes under the running font: a font twice as wide gets windows twice as wide,
// and every designed caption still fits.
class TestFontScaling : public QObject {
    Q_OBJECT

    QFont _normalFont;
    QTemporaryDir _home;
    std::shared_ptr<ScriptedMessages> _messages;

public:
    // Runs before the application object exists.
    static void initMain() { usePrivateUserFolders(); }

private slots:
    void initTestCase() {
        _normalFont = QApplication::font();
        _messages = std::make_shared<ScriptedMessages>();
        setMessageService(_messages);
        QVERIFY(prepareProgramHome(_home));
        addTypicalMeasurements(QSqlDatabase::database(QStringLiteral("check")));
    }

    // Every case starts as a fresh user, without a stored layout.
    void init() {
        _messages->shown.clear();
        QFile::remove(QDir(userSettingsFolder()).filePath(QStringLiteral("formsettings.ini")));
    }

    void cleanup() { QApplication::setFont(_normalFont); }

    void scaleFollowsTheCharacterSize_data() {
        QTest::addColumn<QSize>("charSize");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::newRow("the designed font") << QSize(5, 13) << 1.0 << 1.0;
        QTest::newRow("twice as wide") << QSize(10, 13) << 2.0 << 1.0;
        QTest::newRow("larger, as at 120 dpi") << QSize(6, 16) << 1.2 << 16.0 / 13.0;
        QTest::newRow("smaller") << QSize(4, 11) << 0.8 << 11.0 / 13.0;
        QTest::newRow("no measure: as designed") << QSize(0, -1) << 1.0 << 1.0;
    }

    void scaleFollowsTheCharacterSize() {
        QFETCH(QSize, charSize);
        QFETCH(double, x);
        QFETCH(double, y);
        const DesignScale scale = DesignScale::fromCharSize(charSize.width(), charSize.height());
        QCOMPARE(scale.x(), x);
        QCOMPARE(scale.y(), y);
    }

    void designUnitsSurviveTheScreen_data() {
        QTest::addColumn<double>("factor");
        QTest::newRow("1") << 1.0;
        QTest::newRow("1.2") << 1.2;
        QTest::newRow("1.4") << 1.4;
        QTest::newRow("2.6") << 2.6;
    }

    void designUnitsSurviveTheScreen() {
        QFETCH(double, factor);
        const DesignScale scale(factor, factor);
        for (int design = 1; design <= 2000; ++design) {
            QCOMPARE(scale.toDesignX(scale.toScreenX(design)), design);
            QCOMPARE(scale.toDesignY(scale.toScreenY(design)), design);
            // A width the user dragged comes back where it was after one save and restore.
            const int screen = design + 3;
            QCOMPARE(scale.toScreenX(scale.toDesignX(scale.toScreenX(scale.toDesignX(screen)))),
                     scale.toScreenX(scale.toDesignX(screen)));
        }
    }

    void aStretchedFontDoublesTheWidthScale() {
        const DesignScale normal = DesignScale::of(_normalFont);
        QFont wide = _normalFont;
        wide.setStretch(200);
        const DesignScale stretched = DesignScale::of(wide);
        QVERIFY2(stretched.x() >= 2 * normal.x() - 0.2,
                 qPrintable(QStringLiteral("%1 vs %2").arg(stretched.x()).arg(normal.x())));
        QCOMPARE(stretched.y(), normal.y());
    }

    // The program in each language at its default size, over measurements with values of the
    // usual size: every caption (on at most two lines) and every value fits its column, and all of
    // the active list's columns are on screen. Under a font twice as wide the captions still fit.
    void mainWindowFits_data() {
        QTest::addColumn<int>("stretch");
        QTest::addColumn<int>("language"); // index in "Sprache"
        QTest::addColumn<QString>("locale");
        QTest::newRow("German") << 100 << 0 << "de_DE";
        QTest::newRow("English") << 100 << 1 << "en_US";
        QTest::newRow("Italian") << 100 << 2 << "it_IT";
        QTest::newRow("font twice as wide") << 200 << 0 << "de_DE";
        QTest::newRow("font twice as wide, English") << 200 << 1 << "en_GB";
    }

    void mainWindowFits() {
        QFETCH(int, stretch);
        QFETCH(int, language);
        QFETCH(QString, locale);
        setFontStretch(stretch);
        QLocale::setDefault(QLocale(locale));
        QuarvelProgram program;
        MainWindow &form = program.form();
        form.languageCombo->setCurrentIndex(language); // as restored from the settings
        const DesignScale scale = DesignScale::of(&form);
        QCOMPARE(form.font().stretch(), stretch);
        QCOMPARE(form.size(), scale.toScreen(QSize(1047, 538)));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The test screen is smaller than the window under the wide font; the window is laid out
        // at its designed size all the same.
        form.resize(scale.toScreen(QSize(1047, 538)));
        QCOMPARE(form.size(), scale.toScreen(QSize(1047, 538)));
        // The captions are those of the chosen language.
        QCOMPARE(form.ribbon->tabCaption(0),
                 (QStringList{"Aktive Messungen", "Active measurements", "Misure in corso"}[language]));
        QCOMPARE(form.ribbon->height(), scale.toScreenY(Ribbon::kHeight));

        QCOMPARE(_messages->shown, QStringList());
        QVERIFY(form.activeView->model()->rowCount() >= 3);
        for (int tab = 0; tab < form.ribbon->count(); ++tab) {
            form.ribbon->setCurrentIndex(tab);
            if (tab == 1) {
                form.dateFromEdit->setDate(QDate::currentDate().addDays(-30));
                form.loadArchiveAction->trigger();
                QCOMPARE(form.archiveView->model()->rowCount(), 12);
            }
            QApplication::processEvents();
            // QUARVEL_SHOTS names a folder for pictures of the window, to look at.
            if (const QString shots = qEnvironmentVariable("QUARVEL_SHOTS"); !shots.isEmpty())
                form.grab().save(
                    QDir(shots).filePath(QStringLiteral("mainwindow-stretch%1-language%2-tab%3.png")
                                             .arg(stretch)
                                             .arg(language)
                                             .arg(tab)));
            const QStringList unfit = unfitLabels(form.ribbon->tab(tab));
            QVERIFY2(unfit.isEmpty(), qPrintable(unfit.join(QStringLiteral("; "))));
            for (GridTableView *view : {form.activeView, form.archiveView}) {
                if (form.gridPages->currentWidget() != view &&
                    !form.gridPages->currentWidget()->isAncestorOf(view))
                    continue;
                QVERIFY(view->horizontalHeader()->count() > 0);
                const QStringList captions = unfitCaptions(view);
                QVERIFY2(captions.isEmpty(), qPrintable(captions.join(QStringLiteral("; "))));
                if (stretch != 100)
                    continue;
                const QStringList values = cutValues(view);
                QVERIFY2(values.isEmpty(), qPrintable(values.join(QStringLiteral("; "))));
                // Every column of the active list is on screen: the last one ends inside the grid.
                // The archive's sixteen columns may scroll where the screen is narrow.
                if (view != form.activeView)
                    continue;
                QVERIFY2(view->horizontalHeader()->length() <= view->viewport()->width(),
                         qPrintable(QStringLiteral("%1: %2 > %3")
                                        .arg(view->objectName())
                                        .arg(view->horizontalHeader()->length())
                                        .arg(view->viewport()->width())));
            }
        }
        // The record-scope check boxes stand one above the other.
        QCOMPARE(form.currentRecordCheck->mapTo(&form, QPoint(0, 0)).x(),
                 form.allRecordsCheck->mapTo(&form, QPoint(0, 0)).x());
        // A designed width grows with the font: the archive's "Nr." shows a seven-digit ID.
        GridTableView *archive = form.archiveView;
        const int idWidth = archive->columnWidth(QStringLiteral("cxGrid1DBTableView2ID"));
        QVERIFY2(idWidth >= archive->fontMetrics().horizontalAdvance(QStringLiteral("1234567")),
                 qPrintable(QString::number(idWidth)));
        form.close();
        QLocale::setDefault(QLocale::c());
    }

    void dialogsFit_data() {
        QTest::addColumn<int>("stretch");
        QTest::newRow("normal font") << 100;
        QTest::newRow("font twice as wide") << 200;
    }

    void dialogsFit() {
        QFETCH(int, stretch);
        setFontStretch(stretch);
        MeasurementStore store;
        std::vector<std::unique_ptr<QDialog>> dialogs;
        dialogs.push_back(std::make_unique<EntryDialog>());
        dialogs.push_back(std::make_unique<BarcodeDialog>(&store, nullptr));
        dialogs.push_back(std::make_unique<AdditionalDataDialog>(&store, nullptr));
        dialogs.push_back(std::make_unique<EmptyWeightDialog>(&store, nullptr));
        dialogs.push_back(std::make_unique<WetWeightDialog>(&store, nullptr));
        dialogs.push_back(std::make_unique<DryWeightDialog>(&store, nullptr));
        for (const auto &dialog : dialogs) {
            const DesignScale scale = DesignScale::of(dialog.get());
            QVERIFY(scale.x() >= (stretch == 200 ? 2.0 : 1.0));
            // Laid out as when shown, without starting a balance reader.
            dialog->layout()->activate();
            for (QWidget *child : dialog->findChildren<QWidget *>()) {
                if (child->layout())
                    child->layout()->activate();
            }
            if (const QString shots = qEnvironmentVariable("QUARVEL_SHOTS"); !shots.isEmpty())
                dialog->grab().save(QDir(shots).filePath(
                    QStringLiteral("%1-stretch%2.png").arg(dialog->objectName()).arg(stretch)));
            const QStringList unfit = unfitLabels(dialog.get());
            QVERIFY2(unfit.isEmpty(), qPrintable(dialog->objectName() + QStringLiteral(": ") +
                                                 unfit.join(QStringLiteral("; "))));
        }
    }

    void storedLayoutKeepsDesignUnits() {
        FieldModel model({QStringLiteral("Probename"), QStringLiteral("Startzeit")});
        GridTableView normal(QStringLiteral("view"));
        normal.setColumns(twoColumns());
        normal.setDataModel(&model);
        const DesignScale normalScale = normal.designScale();
        const int section = normal.sectionOf(QStringLiteral("viewProbename"));
        QCOMPARE(normal.columnWidth(QStringLiteral("viewProbename")), normalScale.toScreenX(86));
        normal.horizontalHeader()->resizeSection(section, normalScale.toScreenX(150));
        const QByteArray saved = normal.storeLayout();

        // The same layout on a screen with a font twice as wide: twice the pixels, same design.
        QFont wideFont = normal.font();
        wideFont.setStretch(200);
        GridTableView wide(QStringLiteral("view"));
        wide.setFont(wideFont);
        wide.setColumns(twoColumns());
        wide.setDataModel(&model);
        const DesignScale wideScale = wide.designScale();
        QVERIFY(wideScale.x() >= 2 * normalScale.x() - 0.2);
        wide.restoreLayout(saved);
        QCOMPARE(wide.columnWidth(QStringLiteral("viewProbename")), wideScale.toScreenX(150));

        // And back, unchanged.
        GridTableView again(QStringLiteral("view"));
        again.setColumns(twoColumns());
        again.setDataModel(&model);
        again.restoreLayout(wide.storeLayout());
        QCOMPARE(again.columnWidth(QStringLiteral("viewProbename")), normalScale.toScreenX(150));
        QCOMPARE(again.storeLayout(), saved);
    }

    void captionsFitAndCutOnesElide() {
        FieldModel model({QStringLiteral("Probename"), QStringLiteral("Startzeit")});
        GridTableView view(QStringLiteral("view"));
        view.setColumns(
            {{"viewProbename", "Probename", "Ein sehr langer Spaltentitel", true, 20, false, false, {}},
             {"viewStartzeit", "Startzeit", "", true, 40, false, false, {}}});
        view.setDataModel(&model);
        // Designed narrower than its caption: widened to show it whole.
        QVERIFY2(unfitCaptions(&view).isEmpty(), qPrintable(unfitCaptions(&view).join(QStringLiteral("; "))));
        QCOMPARE(view.horizontalHeader()->textElideMode(), Qt::ElideRight);
        QCOMPARE(view.textElideMode(), Qt::ElideRight);

        // A longer label of the dataset's field (where the window gives no caption, as for most
        // columns of the grids) widens its column too.
        model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Ora di inizio della pesata a umido"));
        QVERIFY2(unfitCaptions(&view).isEmpty(), qPrintable(unfitCaptions(&view).join(QStringLiteral("; "))));
        // Another language's longer caption widens a column that showed its caption whole ...
        view.setColumnCaption(QStringLiteral("viewStartzeit"),
                              QStringLiteral("Beginn der Nassgewichtsmessung"));
        QVERIFY2(unfitCaptions(&view).isEmpty(), qPrintable(unfitCaptions(&view).join(QStringLiteral("; "))));
        // ... but not one the user made narrower than its caption.
        QHeaderView *header = view.horizontalHeader();
        header->resizeSection(view.sectionOf(QStringLiteral("viewProbename")), 30);
        view.setColumnCaption(QStringLiteral("viewProbename"),
                              QStringLiteral("Ein noch viel längerer Spaltentitel"));
        QCOMPARE(view.columnWidth(QStringLiteral("viewProbename")), 30);

        // That cut caption shows itself whole as tool tip.
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int section = view.sectionOf(QStringLiteral("viewProbename"));
        const QPoint inCaption(header->sectionViewportPosition(section) + 10, header->height() / 2);
        QHelpEvent help(QEvent::ToolTip, inCaption, header->viewport()->mapToGlobal(inCaption));
        QApplication::sendEvent(header->viewport(), &help);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Ein noch viel längerer Spaltentitel"));
    }

    void rowsFollowTheLinesOfTheirNotes() {
        FieldModel model({QStringLiteral("Probename"), QStringLiteral("Zusatzdaten1")});
        model.setData(model.index(0, 1), QStringLiteral("erste\nzweite\ndritte"));
        model.setData(model.index(1, 1), QStringLiteral("eine"));
        model.setData(model.index(0, 0), QStringLiteral("Ein Probenname, der nicht in die Spalte passt"));
        GridTableView view(QStringLiteral("view"));
        view.setColumns({{"viewProbename", "Probename", "", true, 40, false, false, {}},
                         {"viewZusatzdaten1", "Zusatzdaten1", "", true, 120, false, true, {}}});
        view.setDataModel(&model);
        view.resize(600, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QHeaderView *rows = view.verticalHeader();
        const int lineSpacing = view.fontMetrics().lineSpacing();
        QTRY_VERIFY(rows->sectionSize(0) >= 3 * lineSpacing);
        QCOMPARE(rows->sectionSize(1), rows->defaultSectionSize());

        // A note that gets a line shorter gives the room back.
        model.setData(model.index(0, 1), QStringLiteral("erste"));
        QTRY_COMPARE(rows->sectionSize(0), rows->defaultSectionSize());

        // A cut cell shows its whole text as tool tip; one that fits shows none.
        const QRect cut = view.visualRect(view.model()->index(0, 0));
        QHelpEvent help(QEvent::ToolTip, cut.center(), view.viewport()->mapToGlobal(cut.center()));
        QApplication::sendEvent(view.viewport(), &help);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Ein Probenname, der nicht in die Spalte passt"));
        const QRect fits = view.visualRect(view.model()->index(1, 1));
        QHelpEvent none(QEvent::ToolTip, fits.center(), view.viewport()->mapToGlobal(fits.center()));
        QApplication::sendEvent(view.viewport(), &none);
        QTRY_VERIFY(QToolTip::text() != QStringLiteral("Ein Probenname, der nicht in die Spalte passt"));
    }

    void multiLineNotesShowWholeLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one line fits") << QStringLiteral("Silo 4") << 1 << QStringLiteral("Silo 4");
        QTest::newRow("two of three lines")
            << QStringLiteral("erste\nzweite\ndritte") << 2 << QStringLiteral("erste\u2028zweite\u2026");
        QTest::newRow("one of two lines")
            << QStringLiteral("erste\nzweite") << 1 << QStringLiteral("erste\u2026");
        QTest::newRow("all three fit") << QStringLiteral("a\nb\nc") << 3 << QStringLiteral("a\u2028b\u2028c");
    }

    void multiLineNotesShowWholeLines() {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(QString, expected);
        const QFont font = QApplication::font();
        const QFontMetrics metrics(font);
        QString separated = text;
        separated.replace(QLatin1Char('\n'), QChar::LineSeparator);
        // Room for the whole lines and half of the next one.
        const int height = lines * metrics.lineSpacing() + metrics.lineSpacing() / 2;
        QCOMPARE(wholeLinesText(separated, font, 400, height), expected);
    }
};

QTEST_MAIN(TestFontScaling)
#include "tst_fontscaling.moc"
