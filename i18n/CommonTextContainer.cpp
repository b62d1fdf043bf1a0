#include "i18n/CommonTextContainer.h"

CommonTextContainer::CommonTextContainer(QObject *parent)
    : QObject(parent) {}
