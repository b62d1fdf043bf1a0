#include "DialogParts.h"

#include "LinkedTextContainer.h"
#include "WindowTexts.h"
#include "dmlanguage.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

LinkedTextContainer *createDialogLanguageLink(QWidget *dialog, const QString &section,
                                              const QString &containerName,
                                              std::initializer_list<QWidget *> captioned,
                                              bool hasStringTable) {
    auto *container = new LinkedTextContainer(section, dialog);
    container->setObjectName(containerName);
    if (hasStringTable)
        registerStringTable(*container);
    container->addProperty(dialog, "windowTitle", QStringLiteral("Caption"));
    for (QWidget *widget : captioned)
        container->addProperty(widget, "text", QStringLiteral("Caption"));
    linkToLanguageModule(container);
    return container;
}

QWidget *createButtonBar(QWidget *dialog, int height, int width, std::initializer_list<QPushButton *> buttons,
                         QWidget **panel3) {
    auto *bar = new QWidget(dialog);
    bar->setObjectName(QStringLiteral("Panel1"));
    bar->setFixedHeight(height);
    auto *right = new QWidget(bar);
    right->setObjectName(QStringLiteral("Panel3"));
    right->setFixedWidth(width);
    auto *row = new QHBoxLayout(right);
    row->setContentsMargins(0, 4, 8, 6);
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
