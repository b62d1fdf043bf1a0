// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/ReportLayout.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;

// The page of a layout: size, orientation, margins and the default font.
class PageSetupDialog : public QDialog {
    Q_OBJECT

public:
    PageSetupDialog(const ReportLayout &layout, QWidget *parent = nullptr);
    // `layout` with the page settings of the dialog.
    ReportLayout apply(ReportLayout layout) const;

private:
    QDoubleSpinBox *spin(double value, double min, double max);

    QDoubleSpinBox *_width;
    QDoubleSpinBox *_height;
    QComboBox *_orientation;
    QDoubleSpinBox *_margins[4];
    QFontComboBox *_font;
    QDoubleSpinBox *_fontSize;
};

// Shows the page setup for `layout`; true and the changed layout when the user confirms.
bool editPageSetup(ReportLayout &layout, QWidget *parent);
