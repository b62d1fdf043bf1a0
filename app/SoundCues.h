// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>

#include <memory>

// The short sounds of the bench, so that a technician who watches the balance hears what
// happened: one when a weighing is saved, another when something is refused.
class SoundCues {
public:
    enum class Cue { Saved, Refused };

    virtual ~SoundCues() = default;
    virtual void play(Cue cue) = 0;

    // The program's cues: Qt Multimedia's sound effects playing two generated tones, or silence
    // when `wanted` is false, no audio output exists, or the program was built without Qt
    // Multimedia.
    static std::unique_ptr<SoundCues> create(bool wanted);
};

// One tone of a cue: a frequency (0 for a pause) held for a duration.
struct Tone {
    int hertz;
    int milliseconds;
};

// A WAV file (16-bit PCM, mono) of `tones` one after the other, each faded in and out so it does
// not click.
QByteArray toneWav(const QList<Tone> &tones, int sampleRate = 22050);

// The tones of each cue: two rising beeps for a save, a low double buzz for a refusal.
QList<Tone> cueTones(SoundCues::Cue cue);
