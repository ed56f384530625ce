#include "sndplaysound.h"

#include "alsaplayer.h"
#include "defaulttone.h"
#include "soundfile.h"
#include "soundsearch.h"

#include <memory>

namespace {

// Built on the first call and never destroyed before exit: nothing runs at start-up,
// and the worker it starts may still be inside the sound server when the program ends.
AlsaPlayer &player()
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

bool sndPlaySoundA(const char *name, unsigned) noexcept
{
    try {
        // Every call waits for its sound, whatever the flags say: only SND_SYNC is used.
        if (!name || !player().available())
            return false;
        return player().play(cueFor(name));
    } catch (...) {
        return false;
    }
}
