// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QStringList>

class QTime;

// The last faults the user was told about, newest first, in the main window's status area: a box
// closed unread (by a scanner's Enter, or a hasty one) still leaves its trace until the next
// weighing is saved. The line is cut to the width it has; the tool tip shows the whole list.
class FaultList : public QLabel {
    Q_OBJECT

public:
    // How many faults the list keeps.
    static constexpr int kKept = 3;

    explicit FaultList(QWidget *parent = nullptr);

    // The line's text around the faults, "%1" for them ("Zuletzt gemeldet: %1").
    void setFormat(const QString &format);
    void add(const QString &text, const QTime &when);
    void clear();
    // Newest first, each as "hh:mm:ss text".
    const QStringList &faults() const { return _faults; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QStringList _faults;
    QString _format = QStringLiteral("%1");
};
