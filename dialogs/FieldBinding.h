// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QLineEdit;
class QPlainTextEdit;
class QWidget;
class DataField;

// Binds an editor to a field of a dataset's current row, as a data-aware control: it shows the
// field's text and follows the current row; typing puts the row into edit mode and writes the
// field. It posts nothing itself: it says when the user has finished editing (committed), and
// its owner saves then.
class FieldBinding : public QObject {
    Q_OBJECT

public:
    FieldBinding(QLineEdit *editor, DataField *field);
    FieldBinding(QPlainTextEdit *editor, DataField *field);

signals:
    // The editor lost the keyboard (or Enter was pressed in a one-line editor).
    void committed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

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
