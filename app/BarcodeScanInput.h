// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QWidget;

// A barcode scanned while a window has the keyboard: the scanner types its characters fast and
// ends with Enter. While no modal window is open and the keyboard is in `scanTarget` (the grid of
// the active measurements, where nothing is typed) or in a part of its window that leaves the keys
// to the window (a ribbon button), printable keys are collected instead of reaching it; Enter after
// keys that came fast enough is a scan. Keys with Ctrl or Alt (short cuts, access keys) pass
// untouched, and so does every key that a part with text takes (a filter field, the archive's
// grid, whose cells are edited by typing).
class BarcodeScanInput : public QObject {
    Q_OBJECT

public:
    // The longest pause between two keys of one scan (scanners send a key every few milliseconds;
    // a person typing needs well over this).
    static constexpr int kMaxKeyGapMs = 80;

    explicit BarcodeScanInput(QWidget *scanTarget);
    ~BarcodeScanInput() override;

signals:
    void scanned(const QString &barcode);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_scanTarget;
    QString _typed;
    QElapsedTimer _sinceLastKey;
};
