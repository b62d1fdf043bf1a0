#pragma once

#include "dialogs/FNewEntry.h"

class LinkedTextContainer;

// The new-measurement prompt: asks for the barcode of a new dish. The caller reads the modal
// result and the text of txtValue, whatever the result.
class TNewEntry1 : public TNewEntry {
    Q_OBJECT

public:
    explicit TNewEntry1(QWidget *parent = nullptr);

    LinkedTextContainer *siLanglinked1;

    void UpdateStrings() override;

    // String table of the window class; its own built-in data hold no texts for these keys.
    static QString strLABEL_CAPTION;
    static QString strCANCEL_TITLE;
    static QString strSAVE_TITLE;
    static QString strWINDOW_TITLE;

    void btnSaveClick() override;

protected:
    void FormShow() override;
};
