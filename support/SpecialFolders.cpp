// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/SpecialFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <shlobj.h>
#include <windows.h>
#endif

QString getDataFolder(const QString &exePath) {
    // Only the file name of the executable is used, so its folder plays no part in the data
    // folder.
    QString name = QFileInfo(exePath).fileName();
    // chop(4) drops the last four characters whatever they are: "scale.exe" becomes "scale", and a
    // name of four characters or fewer becomes empty.
    name.chop(4);
    const QString separator = QDir::separator();
    // Example: with the common documents folder "C:\Users\Public\Documents" and "scale.exe", the
    // result is "C:\Users\Public\Documents\volbrin\scale\". The trailing separator lets callers
    // append a file name directly.
    const QString folder = getSpecialFolderPath(nullptr, kCommonDocumentsFolder) + separator +
                           QStringLiteral("volbrin") + separator + name + separator;
    // mkpath also creates missing parents, and its result is not checked.
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
    return folder;
}

#ifdef Q_OS_WIN
QString getSpecialFolderPath(void *ownerWindow, int folderNumber) {
    // The buffer starts zeroed and result stays empty unless the shell call succeeds.
    wchar_t buffer[MAX_PATH] = {};
    QString result;
    if (SUCCEEDED(SHGetFolderPathW(nullptr, folderNumber, nullptr, SHGFP_TYPE_CURRENT, buffer)))
        result = QString::fromWCharArray(buffer);
    // The allocator is only obtained and released again. A failure shows a message box but leaves
    // the returned path as it is.
    IMalloc *allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator))) {
        MessageBoxW(static_cast<HWND>(ownerWindow), L"Couldn't get pointer to IMalloc interface.",
                    L"SHGetMalloc(pMalloc)", MB_OK | MB_ICONERROR);
    } else {
        allocator->Release();
    }
    return result;
}
#else
QString getSpecialFolderPath(void * /*ownerWindow*/, int folderNumber) {
    QStandardPaths::StandardLocation location;
    // Several shell numbers share one XDG location. The local, common and kCommonDocumentsFolder
    // cases all fall through to GenericDataLocation.
    switch (folderNumber) {
    case 0x0000: // desktop
        location = QStandardPaths::DesktopLocation;
        break;
    case 0x0005: // personal documents
        location = QStandardPaths::DocumentsLocation;
        break;
    case 0x001A: // roaming application data
        location = QStandardPaths::GenericConfigLocation;
        break;
    case 0x001C: // local application data
    case 0x0023: // common application data
    case kCommonDocumentsFolder:
        location = QStandardPaths::GenericDataLocation;
        break;
    // Any other folder number gives the empty string.
    default:
        return {};
    }
    // writableLocation gives an empty string when Qt cannot determine the location.
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(location));
}
#endif
