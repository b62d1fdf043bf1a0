#include "CommonTextContainer.h"

CommonTextContainer::CommonTextContainer(QObject *parent)
    : QObject(parent) {}
