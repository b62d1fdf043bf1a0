// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/DialogParts.h"

#include "i18n/LanguageModule.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "store/MeasurementFields.h"
#include "support/MessageService.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <QWidget>

// A catalogue text that comes back empty leaves the widget's property as it was, so a widget
// without an entry keeps the caption it already has.
void showBuiltInTexts(QWidget *dialog, const QString &section, const QList<QWidget *> &captioned) {
    const auto show = [&section](QWidget *widget, const char *property, const QString &name) {
        const QString text = builtInText(section, name + QStringLiteral(".Caption"));
        if (!text.isEmpty())
            widget->setProperty(property, text);
    };
    // The title is keyed by the section name itself: section "NewEntry1" reads
    // "NewEntry1.Caption", while each widget is keyed by its objectName.
    show(dialog, "windowTitle", section);
    for (QWidget *widget : captioned)
        show(widget, "text", widget->objectName());
}

LinkedTextContainer *createDialogLanguageLink(QWidget *dialog, const QString &section,
                                              const QString &containerName, const QList<QWidget *> &captioned,
                                              bool hasStringTable) {
    // The catalogue texts go on before the container exists, so the window has captions even
    // before anything is applied through the link.
    showBuiltInTexts(dialog, section, captioned);
    auto *container = new LinkedTextContainer(section, dialog);
    container->setObjectName(containerName);
    if (hasStringTable)
        registerStringTable(*container);
    // Every registration uses the same key "Caption", each paired with its own widget and
    // property: the title for the dialog, text for labels and buttons.
    container->addProperty(dialog, "windowTitle", QStringLiteral("Caption"));
    for (QWidget *widget : captioned)
        container->addProperty(widget, "text", QStringLiteral("Caption"));
    // Linking comes last, after the string table and every property are registered on the
    // container.
    linkToLanguageModule(container);
    return container;
}

// A leading stretch in each layout pushes the fixed-width panel to the bar's right edge and the
// buttons to the panel's right edge. Buttons are reparented into the panel, so the caller may
// create them with any parent.
QWidget *createButtonBar(QWidget *dialog, int height, int width, std::initializer_list<QPushButton *> buttons,
                         QWidget **panel3, const DesignScale &scale) {
    auto *bar = new QWidget(dialog);
    bar->setObjectName(QStringLiteral("Panel1"));
    bar->setFixedHeight(scale.toScreenY(height));
    auto *right = new QWidget(bar);
    right->setObjectName(QStringLiteral("Panel3"));
    right->setFixedWidth(scale.toScreenX(width));
    auto *row = new QHBoxLayout(right);
    // Left, top, right and bottom margins of 0, 4, 8 and 6 design pixels, scaled like the sizes.
    row->setContentsMargins(scale.toScreen(QMargins(0, 4, 8, 6)));
    row->addStretch();
    for (QPushButton *button : buttons) {
        button->setParent(right);
        row->addWidget(button);
    }
    auto *outer = new QHBoxLayout(bar);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch();
    outer->addWidget(right);
    *panel3 = right;
    return bar;
}

// A valid high/low surrogate pair counts once, and any other unit counts once, a lone surrogate
// included. For example, "a😀" is three UTF-16 units and two characters.
int characterCount(const QString &text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

// Steps forward exactly as characterCount counts, so end always lands after a complete pair. "a😀b"
// with 2 gives end 3 (a plus both halves). A maxCharacters of zero or less gives an empty string.
QString leftCharacters(const QString &text, int maxCharacters) {
    qsizetype end = 0;
    for (int count = 0; count < maxCharacters && end < text.size(); ++count) {
        if (text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate())
            ++end;
        ++end;
    }
    return text.left(end);
}

namespace {

class CharacterLimitValidator final : public QValidator {
public:
    CharacterLimitValidator(int maxCharacters, std::function<void()> onCut, QObject *parent)
        : QValidator(parent)
        , _maxCharacters(maxCharacters)
        , _onCut(std::move(onCut)) {}

    // Never rejects. Overlong input is shortened in place and still Acceptable, so a long paste
    // keeps its first characters instead of being refused, and the cursor is clamped into the
    // shortened text.
    State validate(QString &input, int &pos) const override {
        if (characterCount(input) <= _maxCharacters)
            return Acceptable;
        input = leftCharacters(input, _maxCharacters);
        pos = std::min(pos, int(input.size()));
        if (_onCut) {
            // Told after the edit has taken the shortened text, not from inside it.
            QMetaObject::invokeMethod(const_cast<CharacterLimitValidator *>(this), _onCut,
                                      Qt::QueuedConnection);
        }
        return Acceptable;
    }

private:
    int _maxCharacters;
    std::function<void()> _onCut;
};

} // namespace

// The validator is parented to the edit and dies with it. 32767 is QLineEdit's default maximum,
// restored so a smaller earlier limit cannot cut the text in UTF-16 units before the validator
// sees it.
void limitToCharacters(QLineEdit *edit, int maxCharacters, std::function<void()> onCut) {
    edit->setMaxLength(32767); // the validator counts; the edit's own limit is in UTF-16 units
    edit->setValidator(new CharacterLimitValidator(maxCharacters, std::move(onCut), edit));
}

// The checks run in a fixed order, so a text with several problems reports the first one:
// unprintable, then blanks, then length. The length is counted in code points, as characterCount
// counts. An empty text has nothing to reject and skips the blank check.
BarcodeProblem barcodeProblem(const QString &barcode) {
    const QList<uint> characters = barcode.toUcs4();
    for (const uint c : characters) {
        // Line and paragraph separators break a line as a line feed does.
        if (!QChar::isPrint(char32_t(c)) || c == 0x2028 || c == 0x2029)
            return BarcodeProblem::NotPrintable;
    }
    if (!characters.isEmpty() &&
        (QChar::isSpace(char32_t(characters.first())) || QChar::isSpace(char32_t(characters.last()))))
        return BarcodeProblem::Blanks;
    if (characters.size() > measurementField(MeasurementFieldId::Barcode).size)
        return BarcodeProblem::TooLong;
    return BarcodeProblem::None;
}

// Each problem maps to a string-table key that the caller's text function resolves. The warning
// comes first; then focus and selection return to the field, so the next scan replaces the text.
bool barcodeFits(QLineEdit *field, const std::function<QString(const QString &key)> &text) {
    const char *key = nullptr;
    switch (barcodeProblem(field->text())) {
    case BarcodeProblem::None:
        return true;
    case BarcodeProblem::NotPrintable:
        key = "strBARCODE_NOT_PRINTABLE";
        break;
    case BarcodeProblem::Blanks:
        key = "strBARCODE_BLANKS";
        break;
    case BarcodeProblem::TooLong:
        key = "strBARCODE_TOO_LONG";
        break;
    }
    messageService().showWarning(text(QString::fromLatin1(key)));
    field->setFocus();
    field->selectAll();
    return false;
}
