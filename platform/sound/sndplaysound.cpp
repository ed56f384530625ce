#include "sndplaysound.h"

#include "alsaplayer.h"
#include "defaulttone.h"
#include "pulseplayer.h"
#include "soundfile.h"
#include "soundsearch.h"

#include <memory>

namespace {

// Both built on first use and never destroyed before exit: the ALSA worker may still be
// inside a device when the program ends.
PulsePlayer &serverPlayer()
{
    static PulsePlayer *instance =
        new PulsePlayer(StreamIdentity{QUIBRELLE_APP_NAME, QUIBRELLE_APP_ID, QUIBRELLE_APP_NAME " answer cue"});
    return *instance;
}

AlsaPlayer &devicePlayer()
{
    static AlsaPlayer *instance = new AlsaPlayer();
    return *instance;
}

std::shared_ptr<const Pcm> cueFor(const char *name)
{
    if (const auto path = resolveSoundName(name, soundFolders()))
        if (auto pcm = loadSoundFile(*path))
            return std::make_shared<const Pcm>(std::move(*pcm));
    static const auto fallback = std::make_shared<const Pcm>(defaultTone());
    return fallback;
}

} // namespace

void prepareSound(const char *name) noexcept
{
    try {
        if (name)
            serverPlayer().prepare(*cueFor(name));
    } catch (...) {
    }
}

bool sndPlaySoundA(const char *name, unsigned) noexcept
{
    try {
        // Every call waits for its sound, whatever the flags say: only SND_SYNC is used.
        if (!name)
            return false;
        const std::shared_ptr<const Pcm> cue = cueFor(name);
        // The desktop's sound server when one runs; ALSA's own default device otherwise.
        switch (serverPlayer().play(*cue)) {
        case PulsePlayer::Result::Heard: return true;
        case PulsePlayer::Result::NotHeard: return false;
        case PulsePlayer::Result::NoServer: break;
        }
        return devicePlayer().play(cue);
    } catch (...) {
        return false;
    }
}
