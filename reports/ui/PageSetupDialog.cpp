// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ui/PageSetupDialog.h"

#include "reports/ReportTexts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>

// The margin boxes go into _margins in the order left, top, right, bottom, and apply reads them
// back in that same order. Widgets made without a parent are owned by the form once added.
PageSetupDialog::PageSetupDialog(const ReportLayout &layout, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("PageSetupDialog"));
    setWindowTitle(reportText("strPAGE_SETUP"));
    auto *form = new QFormLayout(this);
    // Limits in millimetres: page sides 10 to 1200, margins 0 to 300, font 1 to 200 points. A
    // layout value outside these limits is clamped by the spin box.
    _width = spin(layout.pageWidthMm, 10, 1200);
    _width->setObjectName(QStringLiteral("pageWidth"));
    _height = spin(layout.pageHeightMm, 10, 1200);
    _height->setObjectName(QStringLiteral("pageHeight"));
    form->addRow(reportText("strPAGE_WIDTH"), _width);
    form->addRow(reportText("strPAGE_HEIGHT"), _height);
    _orientation = new QComboBox;
    _orientation->setObjectName(QStringLiteral("orientation"));
    _orientation->addItems({reportText("strPORTRAIT"), reportText("strLANDSCAPE")});
    // Index 0 is portrait and 1 is landscape; apply reads landscape back as index 1.
    _orientation->setCurrentIndex(layout.landscape ? 1 : 0);
    form->addRow(reportText("strORIENTATION"), _orientation);
    auto *margins = new QHBoxLayout;
    const double values[4] = {layout.marginLeftMm, layout.marginTopMm, layout.marginRightMm,
                              layout.marginBottomMm};
    for (int i = 0; i < 4; ++i) {
        _margins[i] = spin(values[i], 0, 300);
        margins->addWidget(_margins[i]);
    }
    form->addRow(reportText("strMARGINS"), margins);
    auto *font = new QHBoxLayout;
    _font = new QFontComboBox;
    _font->setCurrentFont(QFont(layout.fontFamily));
    _fontSize = spin(layout.fontPointSize, 1, 200);
    font->addWidget(_font, 1);
    font->addWidget(_fontSize);
    form->addRow(reportText("strFONT"), font);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(reportText("strOK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(reportText("strCANCEL"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// The range is set before the value. With the spin box's default range of 0 to 99.99, a value of
// 297 would otherwise be clamped to 99.99.
QDoubleSpinBox *PageSetupDialog::spin(double value, double min, double max) {
    auto *box = new QDoubleSpinBox;
    box->setRange(min, max);
    box->setDecimals(1);
    box->setValue(value);
    return box;
}

// Page size, orientation and font always take the dialog's values. Margins are checked as a set,
// and if either pair is too wide all four revert. For example, with layoutWidthMm() at 210, left
// and right margins of 100 and 106 sum to 206, which is at least 205, so even unchanged top and
// bottom margins revert.
ReportLayout PageSetupDialog::apply(ReportLayout layout) const {
    const ReportLayout before = layout;
    layout.pageWidthMm = _width->value();
    layout.pageHeightMm = _height->value();
    layout.landscape = _orientation->currentIndex() == 1;
    layout.marginLeftMm = _margins[0]->value();
    layout.marginTopMm = _margins[1]->value();
    layout.marginRightMm = _margins[2]->value();
    layout.marginBottomMm = _margins[3]->value();
    layout.fontFamily = _font->currentFont().family();
    layout.fontPointSize = _fontSize->value();
    // Margins that would leave no room stay as they were.
    if (layout.marginLeftMm + layout.marginRightMm >= layout.layoutWidthMm() - 5 ||
        layout.marginTopMm + layout.marginBottomMm >= layout.layoutHeightMm() - 5) {
        layout.marginLeftMm = before.marginLeftMm;
        layout.marginTopMm = before.marginTopMm;
        layout.marginRightMm = before.marginRightMm;
        layout.marginBottomMm = before.marginBottomMm;
    }
    return layout;
}

// On cancel, `layout` is left as it was.
bool editPageSetup(ReportLayout &layout, QWidget *parent) {
    PageSetupDialog dialog(layout, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    layout = dialog.apply(layout);
    return true;
}
