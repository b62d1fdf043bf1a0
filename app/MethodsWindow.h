// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/MethodCatalog.h"

#include <QDialog>

#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The supervisors' window of the drying methods: the methods with all their values, and below
// them the values of the one chosen (or a new one) to save. A method keeps its name once saved,
// as measurements refer to it by name. A refusal (limits that contradict each other, a name
// taken) is said in the window and nothing is saved; every saved change is in the audit trail.
class MethodsWindow : public QDialog {
    Q_OBJECT

public:
    using Texts = std::function<QString(const QString &key)>;

    // `windowTexts` gives the window's own texts, `storeTexts` the field captions and the
    // problems of a method.
    MethodsWindow(MethodCatalog catalog, Texts windowTexts, Texts storeTexts, QWidget *parent = nullptr);

    QTableWidget *table = nullptr;
    // One editor per field, in the order of methodFieldSpecs(); the unit's is a list.
    std::array<QLineEdit *, kMethodFieldCount> edits{};
    QComboBox *unitCombo = nullptr;
    QPushButton *newButton = nullptr;
    QPushButton *saveButton = nullptr;
    QLabel *messageLabel = nullptr;

    // Reads the list again.
    void showMethods();
    // Empties the editors for a new method.
    void startNew();
    // Adds the method of the editors, or saves the chosen one's values.
    void save();

signals:
    // A method was added or changed.
    void methodsChanged();

private:
    void rowChosen();
    // The method the editors hold; a value that is no number is said and nothing returned.
    std::optional<DryingMethod> typedMethod();

    MethodCatalog _catalog;
    Texts _texts;
    Texts _storeTexts;
    QVector<DryingMethod> _shown;
    bool _editingStored = false;
};
