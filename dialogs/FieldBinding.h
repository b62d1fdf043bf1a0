// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QLineEdit;
class QPlainTextEdit;
class QWidget;
class DataField;

// Binds an editor to a field of a dataset's current row, as a data-aware control: it shows the
// field's text and follows the current row; typing puts the row into edit mode and writes the
// field. It posts nothing: the row is written when it is next posted.
class FieldBinding : public QObject {
    Q_OBJECT

public:
    FieldBinding(QLineEdit *editor, DataField *field);
    FieldBinding(QPlainTextEdit *editor, DataField *field);

private:
    void connectDataSet();
    void showField();
    void userEdited(const QString &text);

    QLineEdit *_line = nullptr;
    QPlainTextEdit *_plain = nullptr;
    DataField *_field;
    QString _shown; // the text the editor shows
    bool _showing = false;
    bool _writing = false;
};
