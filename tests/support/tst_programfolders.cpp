// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ProgramFolders.h"
#include "support/SerialDeviceAccess.h"
#include "tests/common/AsAnotherUser.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Where an installed, a portable and a QUARVEL_HOME program keep their files, and a balance port
// the user may not open.
class TestProgramFolders : public QObject {
    Q_OBJECT

    QTemporaryDir _root;

    // Makes a subfolder of the temporary root, which lives as long as the test object, and returns
    // its path. The mkpath result is not checked.
    QString folder(const QString &name) {
        const QString path = _root.filePath(name);
        QDir().mkpath(path);
        return path;
    }

private slots:
    // Each row sets up which config.ini files exist and names the expected folders by key into the
    // path map of resolution(). Together the rows encode this precedence: the executable folder
    // first, then QUARVEL_HOME, then the per-user folders.
    void resolution_data() {
        QTest::addColumn<bool>("executableHasConfig");
        QTest::addColumn<QString>("home"); // "" unset, "with" holding config.ini, "bare" without
        QTest::addColumn<bool>("userHasConfig");
        QTest::addColumn<bool>("sharedExists");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("settings"); // exe, home, userConfig
        QTest::addColumn<QString>("data");     // exe, home, userData
        QTest::addColumn<QString>("shipped");  // exe, home, shipped
        QTest::addColumn<bool>("sharedRead");
        QTest::addColumn<bool>("unconfigured");

        // Kinds are stored as int to match the column type, and resolution() compares them as int
        // too.
        const int portable = int(ProgramFolderKind::Portable);
        const int home = int(ProgramFolderKind::Home);
        const int perUser = int(ProgramFolderKind::PerUser);
        // A portable folder is everything, whatever else is there.
        QTest::newRow("portable folder") << true << "" << false << false << portable << "exe"
                                         << "exe"
                                         << "exe" << false << false;
        // A config.ini beside the executable wins even when QUARVEL_HOME is set and user and
        // shared files exist. In that case the shared file is not read.
        QTest::newRow("portable beats QUARVEL_HOME and the shared file")
            << true << "with" << true << true << portable << "exe"
            << "exe"
            << "exe" << false << false;
        QTest::newRow("QUARVEL_HOME") << false << "with" << false << false << home << "home"
                                      << "home"
                                      << "home" << false << false;
        // Named on purpose: its missing config.ini is reported, nothing is set up behind it.
        QTest::newRow("QUARVEL_HOME without config.ini")
            << false << "bare" << false << false << home << "home"
            << "home"
            << "home" << false << false;
        QTest::newRow("QUARVEL_HOME ignores the shared file")
            << false << "with" << true << true << home << "home"
            << "home"
            << "home" << false << false;
        // In the per-user kind, settings and data go to separate folders, and shipped files come
        // from the shipped folder.
        QTest::newRow("per-user") << false << "" << true << false << perUser << "userConfig"
                                  << "userData"
                                  << "shipped" << false << false;
        // The shared file is read in the per-user kind whenever it exists, even when the user has
        // a config.ini of their own.
        QTest::newRow("per-user over the shared file")
            << false << "" << true << true << perUser << "userConfig"
            << "userData"
            << "shipped" << true << false;
        QTest::newRow("/etc fallback") << false << "" << false << true << perUser << "userConfig"
                                       << "userData"
                                       << "shipped" << true << false;
        // The result counts as unconfigured only when no config.ini exists anywhere. The kind
        // stays per-user.
        QTest::newRow("none at all") << false << "" << false << false << perUser << "userConfig"
                                     << "userData"
                                     << "shipped" << false << true;
    }

    void resolution() {
        QFETCH(bool, executableHasConfig);
        QFETCH(QString, home);
        QFETCH(bool, userHasConfig);
        QFETCH(bool, sharedExists);

        // A fresh temporary tree stands in for the file system, so rows cannot affect each other.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // The keys match the strings in the settings, data and shipped columns, so paths[settings]
        // turns a row's expectation into a real path.
        const QMap<QString, QString> paths{
            {QStringLiteral("exe"), root.filePath(QStringLiteral("usr/bin"))},
            {QStringLiteral("home"), root.filePath(QStringLiteral("lab"))},
            {QStringLiteral("userConfig"), root.filePath(QStringLiteral("home/.config/Quarvel"))},
            {QStringLiteral("userData"), root.filePath(QStringLiteral("home/.local/share/Quarvel"))},
            {QStringLiteral("shipped"), root.filePath(QStringLiteral("usr/share/quarvel"))},
        };
        for (const QString &path : paths)
            QVERIFY(QDir().mkpath(path));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("etc/quarvel"))));
        const QString shared = root.filePath(QStringLiteral("etc/quarvel/config.ini"));
        const QByteArray config = "[CONFIG]\n";
        if (executableHasConfig)
            writeFile(paths[QStringLiteral("exe")] + QStringLiteral("/config.ini"), config);
        if (home == QLatin1String("with"))
            writeFile(paths[QStringLiteral("home")] + QStringLiteral("/config.ini"), config);
        if (userHasConfig)
            writeFile(paths[QStringLiteral("userConfig")] + QStringLiteral("/config.ini"), config);
        if (sharedExists)
            writeFile(shared, config);

        ProgramFolderCandidates candidates;
        candidates.executableFolder = paths[QStringLiteral("exe")];
        // An empty home column means QUARVEL_HOME is unset and is passed as an empty string. The
        // values "bare" and "with" both point at the lab folder and differ only in whether
        // config.ini was written there.
        candidates.homeVariable = home.isEmpty() ? QString() : paths[QStringLiteral("home")];
        candidates.userConfigFolder = paths[QStringLiteral("userConfig")];
        candidates.userDataFolder = paths[QStringLiteral("userData")];
        candidates.sharedConfigFile = shared;
        candidates.shippedFolder = paths[QStringLiteral("shipped")];
        const ProgramFolders folders = resolveProgramFolders(candidates);

        QFETCH(int, kind);
        QFETCH(QString, settings);
        QFETCH(QString, data);
        QFETCH(QString, shipped);
        QCOMPARE(int(folders.kind), kind);
        QCOMPARE(folders.settingsFolder, paths[settings]);
        QCOMPARE(folders.dataFolder, paths[data]);
        QCOMPARE(folders.shippedFolder, paths[shipped]);
        // Whatever the kind, configFile() is expected to be config.ini inside the settings folder.
        QCOMPARE(folders.configFile(), folders.settingsFolder + QStringLiteral("/config.ini"));
        QFETCH(bool, sharedRead);
        // sharedConfigFile holds the shared path only in rows where that file was read, and is
        // empty otherwise.
        QCOMPARE(folders.sharedConfigFile, sharedRead ? shared : QString());
        QTEST(folders.unconfigured(), "unconfigured");
    }

    // The bin folder has no config.ini, so the home variable decides. A relative value is resolved
    // against the current working folder, not the executable folder.
    void relativeHomeIsMadeAbsolute() {
        ProgramFolderCandidates candidates;
        candidates.executableFolder = folder(QStringLiteral("bin"));
        candidates.homeVariable = QStringLiteral("lab/folder");
        const ProgramFolders folders = resolveProgramFolders(candidates);
        QCOMPARE(folders.settingsFolder, QDir::current().absoluteFilePath(QStringLiteral("lab/folder")));
    }

    // What the running program sees: QUARVEL_HOME and the XDG variables are read at every call.
    void theEnvironmentCounts() {
        // Both XDG folders point into the temporary root, so the real user's folders are neither
        // read nor created.
        const QString config = folder(QStringLiteral("xdg-config"));
        const QString data = folder(QStringLiteral("xdg-data"));
        qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());
        qunsetenv("QUARVEL_HOME");
        // A config.ini beside the test binary would make every call answer with the portable
        // folder, so the per-user checks cannot run in that case.
        if (QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini")))
            QSKIP("the test's own folder holds config.ini and so is a portable program folder");
        // With QUARVEL_HOME unset, settings live in the program's subfolder of XDG_CONFIG_HOME and
        // data in its subfolder of XDG_DATA_HOME.
        QCOMPARE(programDirectory(), config + QStringLiteral("/Quarvel"));
        QCOMPARE(programFilePath(QStringLiteral("comport.ini")),
                 config + QStringLiteral("/Quarvel/comport.ini"));
        QCOMPARE(programDataDirectory(), data + QStringLiteral("/Quarvel"));
        QCOMPARE(userSettingsFolder(), programDirectory());
        // The build tree holds share/quarvel beside bin/, as an installation does.
        QCOMPARE(shippedFilePath(QStringLiteral("quarvel.sil")),
                 QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                 QStringLiteral("/../share/quarvel/quarvel.sil")));
        // The build is expected to have placed config.ini in that shipped folder.
        QVERIFY(QFile::exists(shippedFilePath(QStringLiteral("config.ini"))));

        // Setting QUARVEL_HOME afterwards changes what the same functions return, which shows
        // nothing was kept from the earlier calls.
        const QString home = folder(QStringLiteral("quarvel-home"));
        qputenv("QUARVEL_HOME", home.toLocal8Bit());
        QCOMPARE(programDirectory(), home);
        QCOMPARE(programDataDirectory(), home);
        QCOMPARE(shippedFilePath(QStringLiteral("quarvel.sil")), home + QStringLiteral("/quarvel.sil"));
        QCOMPARE(sharedConfigPath(), QString());
        // Unset again so later tests start from the per-user case.
        qunsetenv("QUARVEL_HOME");
    }

    void devicePaths_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("device");
        // A bare port name gets /dev/ put in front, while an absolute path is used as it stands.
        QTest::newRow("name") << "ttyUSB0"
                              << "/dev/ttyUSB0";
        QTest::newRow("path") << "/dev/serial/by-id/usb-balance"
                              << "/dev/serial/by-id/usb-balance";
    }

    void devicePaths() {
        QFETCH(QString, port);
        QTEST(serialDevicePath(port), "device");
    }

    // The kernel decides: a device the user may not open is named with its group, one that is not
    // there or that may be opened is not. As root the check runs in a child process as nobody.
    void portWithoutPermission() {
        // Empty plain files in the temporary root stand in for device nodes. The check is expected
        // to go by whether the current user may open the file.
        const QString device = _root.filePath(QStringLiteral("ttyBALANCE"));
        const QString open = _root.filePath(QStringLiteral("ttyOPEN"));
        writeFile(device, QByteArray());
        writeFile(open, QByteArray());
        // ttyOPEN is opened to everyone, so even the other user in the root branch may open it.
        QVERIFY(::chmod(QFile::encodeName(open).constData(), 0666) == 0);
        // A path that does not exist and an empty path give no refusal.
        QCOMPARE(serialDeviceRefusal(_root.filePath(QStringLiteral("ttyNONE"))).has_value(), false);
        QCOMPARE(serialDeviceRefusal(QString()).has_value(), false);
        if (::geteuid() != 0) {
            // Mode 0 denies the owner too, so a non-root user is refused. The refusal names the
            // device, the file's group as the file system reports it, and the user.
            QVERIFY(::chmod(QFile::encodeName(device).constData(), 0) == 0);
            const std::optional<SerialDeviceRefusal> refusal = serialDeviceRefusal(device);
            QVERIFY(refusal.has_value());
            QCOMPARE(refusal->device, device);
            QCOMPARE(refusal->group, QFileInfo(device).group());
            QVERIFY(!refusal->user.isEmpty());
            QCOMPARE(serialDeviceRefusal(open).has_value(), false);
            return;
        }
        // Root may open anything: the question is asked again by a user who may not.
        QVERIFY(::chmod(QFile::encodeName(device).constData(), 0660) == 0);
        QCOMPARE(serialDeviceRefusal(device).has_value(), false);
        // The root folder must be searchable by others, or the other user would fail to reach the
        // files for a reason other than their modes.
        QVERIFY(::chmod(QFile::encodeName(_root.path()).constData(), 0755) == 0);
        // A non-empty result names a folder on the path to the test binary that keeps other users
        // out. Without access there, the child could not start.
        const QString closed = closedForOthers(QCoreApplication::applicationFilePath());
        if (!closed.isEmpty())
            QSKIP(qPrintable(QStringLiteral("another user cannot reach this test through %1").arg(closed)));
        // The device paths reach the child through the environment and are removed right after the
        // run.
        qputenv("QUARVEL_TEST_DEVICE", device.toLocal8Bit());
        qputenv("QUARVEL_TEST_OPEN_DEVICE", open.toLocal8Bit());
        const ToolRun child = runTestFunctionAsNobody(QStringLiteral("portCheckAsAnotherUser"),
                                                      QStringLiteral("QUARVEL_TEST_CHILD"));
        qunsetenv("QUARVEL_TEST_DEVICE");
        qunsetenv("QUARVEL_TEST_OPEN_DEVICE");
        // A skipped child also exits with 0, so the output must also show the function as passed.
        QVERIFY2(child.exitCode == 0, qPrintable(child.out + child.err));
        QVERIFY2(child.out.contains(QLatin1String("PASS   : TestProgramFolders::portCheckAsAnotherUser")),
                 qPrintable(child.out));
    }

    // Run by portWithoutPermission in a child process; alone it has nothing to check.
    void portCheckAsAnotherUser() {
        // Outside the child run this function skips, so a normal test run lists it without
        // failing.
        const QString device = qEnvironmentVariable("QUARVEL_TEST_DEVICE");
        if (!qEnvironmentVariableIsSet("QUARVEL_TEST_CHILD") || device.isEmpty())
            QSKIP("run by portWithoutPermission as another user");
        // The child must not run as root, because root would open the device and no refusal could
        // be seen.
        QVERIFY(::geteuid() != 0);
        const std::optional<SerialDeviceRefusal> refusal = serialDeviceRefusal(device);
        QVERIFY(refusal.has_value());
        QCOMPARE(refusal->device, device);
        // The refusal is expected to name group root, the group of the file root created, and user
        // nobody.
        QCOMPARE(refusal->group, QStringLiteral("root"));
        QCOMPARE(refusal->user, QStringLiteral("nobody"));
        QCOMPARE(serialDeviceRefusal(qEnvironmentVariable("QUARVEL_TEST_OPEN_DEVICE")).has_value(), false);
    }
};

QTEST_GUILESS_MAIN(TestProgramFolders)
#include "tst_programfolders.moc"
