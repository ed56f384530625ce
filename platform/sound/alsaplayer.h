// Plays decoded sound on an ALSA device from one long-lived worker thread, so that a
// device or sound server that stops answering can hold up only that thread. The caller
// waits for the end of the sound with a deadline; it never runs an event loop.
#pragma once

#include "pcm.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

class AlsaPlayer
{
public:
    explicit AlsaPlayer(std::string device = "default",
                        std::chrono::milliseconds margin = std::chrono::seconds(1));
    // Never waits for the worker: a worker stuck in the sound server must not hold up exit.
    ~AlsaPlayer();
    AlsaPlayer(const AlsaPlayer &) = delete;
    AlsaPlayer &operator=(const AlsaPlayer &) = delete;

    // Plays the sound to its end and returns whether the device took all of it. Waits at
    // most the sound's length plus the margin; after a missed deadline every call returns
    // false at once until the worker is back from the device.
    bool play(std::shared_ptr<const Pcm> pcm) noexcept;
    bool available() const noexcept { return available_; }

private:
    struct Shared;
    static void work(std::shared_ptr<Shared> s, std::string device);

    std::string device_;
    std::chrono::milliseconds margin_;
    std::mutex callMutex_;
    std::shared_ptr<Shared> shared_; // created with the worker, on the first call
    std::atomic<bool> available_{true};
};
