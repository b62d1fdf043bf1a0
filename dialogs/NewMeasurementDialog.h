// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/EntryDialog.h"

class LinkedTextContainer;

// The new-measurement prompt: asks for the barcode of a new dish. The caller reads the modal
// result and the text of valueEdit, whatever the result.
class NewMeasurementDialog : public EntryDialog {
    Q_OBJECT

public:
    explicit NewMeasurementDialog(QWidget *parent = nullptr);

    LinkedTextContainer *languageLink;

    void updateStrings() override;

    // String table of the window class; its own built-in data hold no texts for these keys.
    static QString strLABEL_CAPTION;
    static QString strCANCEL_TITLE;
    static QString strSAVE_TITLE;
    static QString strWINDOW_TITLE;

    void saveClicked() override;

protected:
    void firstShow() override;
};
