// SPDX-License-Identifier: GPL-3.0-or-later
// The cues through Qt Multimedia, built only where it is available.
#include "app/SoundCues.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QUrl>

#include <map>

namespace {

class SoundEffectCues final : public SoundCues {
public:
    bool load() {
        if (!_folder.isValid())
            return false;
        for (const Cue cue : {Cue::Saved, Cue::Refused}) {
            const QString path = _folder.filePath(cue == Cue::Saved ? QStringLiteral("saved.wav")
                                                                    : QStringLiteral("refused.wav"));
            QFile file(path);
            const QByteArray wav = toneWav(cueTones(cue));
            if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size())
                return false;
            auto effect = std::make_unique<QSoundEffect>();
            effect->setSource(QUrl::fromLocalFile(path));
            effect->setVolume(0.8f);
            _effects[cue] = std::move(effect);
        }
        return true;
    }

    void play(Cue cue) override {
        QSoundEffect &effect = *_effects.at(cue);
        // A refusal right after a save cuts the save's sound short rather than waiting for it.
        for (auto &[other, playing] : _effects) {
            if (other != cue)
                playing->stop();
        }
        effect.play();
    }

private:
    QTemporaryDir _folder;
    std::map<Cue, std::unique_ptr<QSoundEffect>> _effects;
};

} // namespace

std::unique_ptr<SoundCues> createSoundEffectCues() {
    // Without an audio output (a server, the tests' offscreen runs) the program stays silent.
    if (QMediaDevices::audioOutputs().isEmpty())
        return nullptr;
    auto cues = std::make_unique<SoundEffectCues>();
    if (!cues->load())
        return nullptr;
    return cues;
}
