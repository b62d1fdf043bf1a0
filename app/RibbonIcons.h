// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>

// The program's images: the icon list used by the ribbon and the actions, and the window icon.
// Indexes are those the actions refer to.
class RibbonIcons : public QObject {
    Q_OBJECT

public:
    enum Image {
        ImageCopy = 0,
        ImageExit = 1,
        ImageAdditionalData = 2,
        ImageDish = 3,
        ImageDry = 4,
        ImageWet = 5,
        ImageNew = 6,
        ImageExport = 7,
        ImageLoad = 8,
        ImageBalanceSetup = 9,
        ImageLayout = 10,
        ImagePrint = 11,
        ImageChart = 12,
        ImageHistory = 13,
        ImageAuditTrail = 14,
        ImageUsers = 15,
        ImageMethods = 16,
        ImageSamples = 17,
    };

    explicit RibbonIcons(QObject *owner = nullptr);

    // The image at `index`, or a null icon for an index outside the list.
    QIcon image(int index) const;
    int count() const { return static_cast<int>(_images.size()); }
    QIcon applicationIcon() const { return _applicationIcon; }

private:
    QList<QIcon> _images;
    QIcon _applicationIcon;
};
