// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SoundCues.h"
#include "tests/common/PrivateUserFolders.h"
#include "tests/common/TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

// The bench's sounds: the tones are real WAV files, as another program reads them, and a machine
// without an audio output stays silent rather than failing.
class TestSoundCues : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

public:
    // Runs before the application object exists.
    static void initMain() { usePrivateUserFolders(); }

private slots:
    void cuesAreWavFilesAnotherReaderTakes_data() {
        QTest::addColumn<int>("cue");
        QTest::newRow("saved") << int(SoundCues::Cue::Saved);
        QTest::newRow("refused") << int(SoundCues::Cue::Refused);
    }

    void cuesAreWavFilesAnotherReaderTakes() {
        QFETCH(int, cue);
        const QList<Tone> tones = cueTones(SoundCues::Cue(cue));
        int milliseconds = 0;
        for (const Tone &tone : tones)
            milliseconds += tone.milliseconds;
        QVERIFY(milliseconds >= 100 && milliseconds <= 600);
        const QString path = writeFileIn(_dir, QStringLiteral("cue%1.wav").arg(cue), toneWav(tones));
        // Python's own wave module reads the header and counts the frames.
        const ToolRun read = runTool(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, wave, array\n"
                            "w = wave.open(sys.argv[1])\n"
                            "frames = array.array('h', w.readframes(w.getnframes()))\n"
                            "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(),\n"
                            "      max(abs(f) for f in frames), abs(frames[0]))\n"),
             path});
        QCOMPARE(read.exitCode, 0);
        const QStringList fields = read.out.simplified().split(QLatin1Char(' '));
        QCOMPARE(fields.mid(0, 3), (QStringList{"1", "2", "22050"}));
        int frames = 0;
        for (const Tone &tone : tones)
            frames += 22050 * tone.milliseconds / 1000;
        QCOMPARE(fields.value(3).toInt(), frames);
        // Loud enough to hear, never clipped, and starting from silence (no click).
        QVERIFY(fields.value(4).toInt() > 8000 && fields.value(4).toInt() < 32767);
        QCOMPARE(fields.value(5).toInt(), 0);
    }

    void theTwoCuesSoundDifferent() {
        QVERIFY(toneWav(cueTones(SoundCues::Cue::Saved)) != toneWav(cueTones(SoundCues::Cue::Refused)));
    }

    void withoutAnAudioOutputTheCuesAreSilent() {
        // The offscreen test machine has none: asking for sound gives silence, not a failure.
        for (const bool wanted : {true, false}) {
            const std::unique_ptr<SoundCues> cues = SoundCues::create(wanted);
            QVERIFY(cues);
            cues->play(SoundCues::Cue::Saved);
            cues->play(SoundCues::Cue::Refused);
        }
    }
};

QTEST_MAIN(TestSoundCues)
#include "tst_soundcues.moc"
