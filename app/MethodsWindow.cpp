// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MethodsWindow.h"

#include "store/StoreExceptions.h"
#include "support/FloatText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Typed as the user's regional settings write numbers; shown the same way.
QString shownValue(const QVariant &value) {
    // An invalid or null value (a field left empty) shows as an empty text, which typedMethod
    // reads back as no value for a number field.
    if (!value.isValid() || value.isNull())
        return QString();
    // Strings such as the name are shown as they are. Anything else is written as a number with
    // the user's decimal separator and up to 15 significant digits; for example, 0.5 shows as
    // "0,5" under a German locale.
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return QLocale().toString(value.toDouble(), 'g', 15);
}

} // namespace

MethodsWindow::MethodsWindow(MethodCatalog catalog, Texts windowTexts, Texts storeTexts, QWidget *parent)
    : QDialog(parent)
    , _catalog(std::move(catalog))
    , _texts(std::move(windowTexts))
    , _storeTexts(std::move(storeTexts)) {
    setObjectName(QStringLiteral("Methods"));
    setWindowTitle(_texts(QStringLiteral("strMETHODS_TITLE")));
    // The store gives all captions as one '|'-separated text, in field order. They head the
    // table's columns and label the editors, and a missing caption falls back to the spec's column
    // name.
    const QStringList captions = _storeTexts(QStringLiteral("strMETHOD_FIELDS")).split(QLatin1Char('|'));

    // Each method field gets one table column. showMethods fills each row's cells in the order of
    // that method's values.
    table = new QTableWidget(0, int(kMethodFieldCount), this);
    table->setHorizontalHeaderLabels(captions);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // The table is only for choosing a method. Values are changed in the editors below, which
    // rowChosen fills when the selection changes.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    connect(table, &QTableWidget::itemSelectionChanged, this, &MethodsWindow::rowChosen);

    // Two columns of fields, so the whole method is seen at once.
    auto *left = new QFormLayout;
    auto *right = new QFormLayout;
    unitCombo = new QComboBox(this);
    unitCombo->setObjectName(QStringLiteral("methodUnit"));
    // The first unit entry, "not set", carries an empty string as its data, which typedMethod
    // turns into a null value. The other two entries carry the stored codes "mg" and "%", and
    // their captions fall back to those codes when the language text lists fewer units.
    const QStringList units = _texts(QStringLiteral("strMETHODS_UNITS")).split(QLatin1Char('|'));
    unitCombo->addItem(_texts(QStringLiteral("strMETHODS_NOT_SET")), QString());
    unitCombo->addItem(units.value(0, QStringLiteral("mg")), QStringLiteral("mg"));
    unitCombo->addItem(units.value(1, QStringLiteral("%")), QStringLiteral("%"));
    for (const MethodFieldSpec &spec : methodFieldSpecs()) {
        const auto at = static_cast<std::size_t>(spec.field);
        const QString caption = captions.value(qsizetype(at), spec.column);
        // Fields up to MinSampleMass, in the enumeration's order, go in the left column and the
        // rest in the right. Reordering MethodField therefore moves editors between the columns.
        QFormLayout *form = at <= static_cast<std::size_t>(MethodField::MinSampleMass) ? left : right;
        // The unit field uses the shared combo box, so its slot in edits stays null. For that
        // reason startNew checks for null, and rowChosen and typedMethod branch on the kind before
        // they touch edits.
        if (spec.kind == MethodFieldKind::Unit) {
            form->addRow(caption, unitCombo);
            continue;
        }
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("method_") + spec.option);
        if (spec.field == MethodField::Name)
            edit->setMaxLength(kMaxMethodNameLength);
        // edits is indexed by the field's enum value, not by the spec's position in
        // methodFieldSpecs.
        edits[at] = edit;
        form->addRow(caption, edit);
    }
    auto *fields = new QHBoxLayout;
    fields->addLayout(left);
    fields->addLayout(right);

    newButton = new QPushButton(_texts(QStringLiteral("strMETHODS_NEW")), this);
    saveButton = new QPushButton(_texts(QStringLiteral("strMETHODS_SAVE")), this);
    connect(newButton, &QPushButton::clicked, this, &MethodsWindow::startNew);
    connect(saveButton, &QPushButton::clicked, this, &MethodsWindow::save);
    auto *actions = new QHBoxLayout;
    for (QPushButton *button : {newButton, saveButton}) {
        // The buttons are not auto-default, so Enter in an editor neither saves nor empties the
        // editors. The Close button below is handled the same way.
        button->setAutoDefault(false);
        actions->addWidget(button);
    }
    actions->addStretch();

    messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("methodsMessage"));
    messageLabel->setWordWrap(true);

    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(_texts(QStringLiteral("strMETHODS_CLOSE")));
    close->button(QDialogButtonBox::Close)->setAutoDefault(false);
    // Close only rejects. Saved changes are reported through methodsChanged, not through the
    // dialog's result.
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table, 1);
    layout->addLayout(fields);
    layout->addLayout(actions);
    layout->addWidget(messageLabel);
    layout->addWidget(close);
    // The window is sized in font units (140 average characters wide and 34 lines high), so it
    // grows with the font.
    resize(fontMetrics().averageCharWidth() * 140, fontMetrics().height() * 34);
    // If the list cannot be read, the table stays empty and the reason is shown in the message
    // line. The window still opens so that a new method can be typed.
    try {
        showMethods();
    } catch (const Exception &error) {
        messageLabel->setText(error.message());
    }
    // startNew runs last, so the window opens with empty editors, one replicate and the focus on
    // the name.
    startNew();
}

void MethodsWindow::showMethods() {
    // _shown holds the listed methods in table row order. rowChosen and save look rows up in it,
    // so it is refreshed together with the table.
    _shown = _catalog.list();
    // setRowCount drops surplus rows, and the cells of the rows kept are overwritten below with
    // new items.
    table->setRowCount(int(_shown.size()));
    for (int row = 0; row < _shown.size(); ++row) {
        int column = 0;
        for (const QVariant &value : _shown[row].values)
            table->setItem(row, column++, new QTableWidgetItem(shownValue(value)));
    }
    table->resizeColumnsToContents();
}

void MethodsWindow::startNew() {
    // From here on Save adds a new method instead of editing the chosen one.
    _editingStored = false;
    table->clearSelection();
    for (QLineEdit *edit : edits)
        if (edit)
            edit->clear();
    edits[static_cast<std::size_t>(MethodField::Replicates)]->setText(QStringLiteral("1"));
    unitCombo->setCurrentIndex(0);
    // The name becomes editable again after rowChosen locked it.
    edits[static_cast<std::size_t>(MethodField::Name)]->setReadOnly(false);
    edits[static_cast<std::size_t>(MethodField::Name)]->setFocus();
}

void MethodsWindow::rowChosen() {
    const int row = table->currentRow();
    // If there is no current row (-1) or the row lies beyond _shown, the editors are left as they
    // are.
    if (row < 0 || row >= _shown.size())
        return;
    const DryingMethod &method = _shown[row];
    for (const MethodFieldSpec &spec : methodFieldSpecs()) {
        if (spec.kind == MethodFieldKind::Unit) {
            // The stored unit is looked up by the combo's data. An unknown unit selects "not set"
            // (index 0), and so does a null one, whose text is empty.
            const int at = unitCombo->findData(method.value(spec.field).toString());
            unitCombo->setCurrentIndex(at < 0 ? 0 : at);
        } else {
            edits[static_cast<std::size_t>(spec.field)]->setText(shownValue(method.value(spec.field)));
        }
    }
    // Measurements name their method: a saved name stays.
    edits[static_cast<std::size_t>(MethodField::Name)]->setReadOnly(true);
    _editingStored = true;
}

std::optional<DryingMethod> MethodsWindow::typedMethod() {
    DryingMethod method;
    // This is the locale's decimal separator, for example ',' in German, the same one shownValue
    // writes.
    const QChar separator = QLocale().decimalPoint().at(0);
    for (const MethodFieldSpec &spec : methodFieldSpecs()) {
        if (spec.kind == MethodFieldKind::Unit) {
            const QString unit = unitCombo->currentData().toString();
            method.set(spec.field, unit.isEmpty() ? QVariant() : QVariant(unit));
            continue;
        }
        const QString text = edits[static_cast<std::size_t>(spec.field)]->text();
        // Text fields, the name among them, are taken as typed, untrimmed and possibly empty.
        if (spec.kind == MethodFieldKind::Text) {
            method.set(spec.field, text);
            continue;
        }
        // An empty or blank number field means no value (null), not zero.
        if (text.trimmed().isEmpty()) {
            method.set(spec.field, QVariant());
            continue;
        }
        // Parsing stops at the first field that is not a number. The message names that field, the
        // focus goes to it, and save stores nothing.
        const std::optional<double> number = parseRegionalFloat(text, separator);
        if (!number) {
            messageLabel->setText(
                methodProblemText({QStringLiteral("strMETHOD_NOT_A_NUMBER"), {spec.field}}, _storeTexts));
            edits[static_cast<std::size_t>(spec.field)]->setFocus();
            return std::nullopt;
        }
        method.set(spec.field, *number);
    }
    return method;
}

void MethodsWindow::save() {
    const std::optional<DryingMethod> method = typedMethod();
    if (!method)
        return;
    try {
        // _editingStored chooses between changing the method that was picked in the table (whose
        // name editor is read-only) and adding a new one.
        if (_editingStored) {
            _catalog.edit(*method);
            messageLabel->setText(_texts(QStringLiteral("strMETHODS_SAVED")).arg(method->name()));
        } else {
            _catalog.add(*method);
            messageLabel->setText(_texts(QStringLiteral("strMETHODS_ADDED")).arg(method->name()));
        }
    } catch (const MethodCatalogError &refused) {
        QStringList lines;
        switch (refused.reason()) {
        case MethodCatalogError::Reason::NameTaken:
            lines << _storeTexts(QStringLiteral("strMETHOD_NAME_TAKEN")).arg(refused.name());
            break;
        case MethodCatalogError::Reason::UnknownMethod:
            lines << _storeTexts(QStringLiteral("strMETHOD_UNKNOWN")).arg(refused.name());
            break;
        // For an invalid method, a heading line comes first and then one line per problem; for
        // example, two contradicting limits give three lines.
        case MethodCatalogError::Reason::Invalid:
            lines << _storeTexts(QStringLiteral("strMETHOD_REFUSED")).arg(refused.name());
            for (const MethodProblem &problem : refused.problems())
                lines << methodProblemText(problem, _storeTexts);
            break;
        }
        messageLabel->setText(lines.join(QLatin1Char('\n')));
        return;
    } catch (const DatabaseError &error) {
        messageLabel->setText(error.message());
        return;
    }
    // The name is taken before the reload, which replaces _shown and the table's rows.
    const QString name = method->name();
    // The reload shows what the catalog now holds. Selecting the saved method's row then reloads
    // it through rowChosen, so a newly added method becomes the one being edited.
    showMethods();
    for (int row = 0; row < _shown.size(); ++row)
        if (_shown[row].name() == name)
            table->selectRow(row);
    // This is emitted only after the catalog accepted the method; refusals and errors return
    // above.
    emit methodsChanged();
}
