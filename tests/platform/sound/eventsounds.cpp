/*
 * Writes one stream-restore entry over a short-lived connection to the sound server, all on the
 * calling thread. The main loop is turned by hand, first until the context is ready and then until
 * the server answers the write, with a single ten-second deadline over both waits. The failure
 * text is set before connecting, and is replaced or cleared as the exchange gets further.
 */
#include "eventsounds.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/ext-stream-restore.h>
#include <pulse/mainloop.h>

#include <chrono>
#include <cmath>
#include <thread>

std::optional<std::string> setEventSounds(double volume, bool muted)
{
    pa_mainloop *loop = pa_mainloop_new();
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "event sounds slider");
    std::optional<std::string> failure = "the server did not answer";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Does not block, hence the short sleeps in the loops that call it; false once the deadline
    // has passed or the main loop fails.
    const auto turn = [&] { return std::chrono::steady_clock::now() < give_up && pa_mainloop_iterate(loop, 0, nullptr) >= 0; };
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        failure = pa_strerror(pa_context_errno(context));
    } else {
        while (pa_context_get_state(context) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(pa_context_get_state(context))
               && turn())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (pa_context_get_state(context) == PA_CONTEXT_READY) {
            pa_ext_stream_restore_info entry{};
            entry.name = "sink-input-by-media-role:event";
            pa_channel_map_init_mono(&entry.channel_map);
            // One channel, to match the mono map above; a `volume` of 0.5 gives half of
            // PA_VOLUME_NORM.
            pa_cvolume_set(&entry.volume, 1, pa_volume_t(std::lround(volume * PA_VOLUME_NORM)));
            entry.device = nullptr;
            entry.mute = muted;
            struct Written { bool done = false; bool ok = false; } written;
            pa_operation *op = pa_ext_stream_restore_write(
                context, PA_UPDATE_REPLACE, &entry, 1, 1,
                [](pa_context *, int success, void *w) {
                    static_cast<Written *>(w)->done = true;
                    static_cast<Written *>(w)->ok = success != 0;
                },
                &written);
            while (op && !written.done && turn())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (op)
                pa_operation_unref(op);
            failure = written.ok ? std::nullopt
                                 : std::optional<std::string>("the server refused the entry: "
                                                              + std::string(pa_strerror(pa_context_errno(context))));
        }
    }
    // The context works through the loop's API, so it is let go before the loop is freed.
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return failure;
}
