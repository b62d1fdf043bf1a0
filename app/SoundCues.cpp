// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SoundCues.h"

#include <QtEndian>

#include <cmath>

namespace {

// Does nothing on play; `create` returns it when sound is not wanted, when the program has no
// sound effects built in, or when the sound effect cues could not be made.
class SilentCues final : public SoundCues {
public:
    void play(Cue) override {}
};

// Writes the value as four bytes with the least significant byte first, the byte order the WAV
// header uses; for example 16 becomes the bytes 16, 0, 0, 0.
void appendLittleEndian32(QByteArray &bytes, quint32 value) {
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

void appendLittleEndian16(QByteArray &bytes, quint16 value) {
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

} // namespace

#ifndef QUARVEL_HAVE_SOUND_EFFECTS
std::unique_ptr<SoundCues> SoundCues::create(bool) {
    return std::make_unique<SilentCues>();
}
#else
std::unique_ptr<SoundCues> createSoundEffectCues();

// A null result from `createSoundEffectCues` (no audio output, or the WAV files could not be
// written) falls through to silence, so callers always get a usable object.
std::unique_ptr<SoundCues> SoundCues::create(bool wanted) {
    if (wanted) {
        if (auto cues = createSoundEffectCues())
            return cues;
    }
    return std::make_unique<SilentCues>();
}
#endif

QList<Tone> cueTones(SoundCues::Cue cue) {
    switch (cue) {
    case SoundCues::Cue::Saved:
        // A tone of 0 hertz is a pause: `toneWav` writes zero samples for its duration.
        return {{880, 70}, {0, 30}, {1320, 110}};
    case SoundCues::Cue::Refused:
        return {{220, 160}, {0, 60}, {196, 220}};
    }
    // Reached only for a value outside the enum; the empty list gives a WAV with no sample data.
    return {};
}

QByteArray toneWav(const QList<Tone> &tones, int sampleRate) {
    QByteArray samples;
    constexpr double kAmplitude = 0.4 * 32767;
    // At the default 22050 samples a second this is 110 samples.
    const int fadeSamples = sampleRate / 200; // 5 ms
    for (const Tone &tone : tones) {
        // The count is truncated by integer division: 70 ms at 22050 is 1543500 / 1000 = 1543
        // samples.
        const int count = sampleRate * tone.milliseconds / 1000;
        for (int i = 0; i < count; ++i) {
            double value = 0;
            if (tone.hertz > 0) {
                // The gain rises from 0 over the first `fadeSamples` samples and falls to 0 over
                // the last ones. It is 1.0 in between, so each tone starts and ends at silence.
                const double fade =
                    std::min({1.0, double(i) / fadeSamples, double(count - 1 - i) / fadeSamples});
                value = kAmplitude * fade * std::sin(2 * M_PI * tone.hertz * i / sampleRate);
            }
            // The cast through `qint16` keeps the two's complement bits of negative samples when
            // they are stored as unsigned 16-bit values.
            appendLittleEndian16(samples, quint16(qint16(std::lround(value))));
        }
    }
    QByteArray wav("RIFF");
    // The RIFF size counts everything after this field: 4 bytes of "WAVE", 24 of the format chunk
    // and 8 of the data chunk header make 36, plus the samples.
    appendLittleEndian32(wav, quint32(36 + samples.size()));
    wav.append("WAVEfmt ");
    appendLittleEndian32(wav, 16);                      // format chunk size
    appendLittleEndian16(wav, 1);                       // PCM
    appendLittleEndian16(wav, 1);                       // mono
    appendLittleEndian32(wav, quint32(sampleRate));     // samples a second
    // Each mono 16-bit frame takes 2 bytes, so the byte rate is twice the sample rate.
    appendLittleEndian32(wav, quint32(sampleRate * 2)); // bytes a second
    appendLittleEndian16(wav, 2);                       // bytes a sample frame
    appendLittleEndian16(wav, 16);                      // bits a sample
    wav.append("data");
    appendLittleEndian32(wav, quint32(samples.size()));
    return wav + samples;
}
