#include "pulseplayer.h"
#include "pulseloop.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/ext-stream-restore.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/scache.h>
#include <pulse/stream.h>
#include <pulse/subscribe.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <list>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

// Threads: the caller's (play, prepare, the destructor) and the loop's own. Everything
// below is touched only with the loop locked: by the caller, which waits with the lock
// given back to the loop, and by the loop's thread in the callbacks. Whatever a callback
// can reach is on the heap and owned by the player: the connection's state, and one
// record per cue, freed with the lock held once nothing of the server's can reach it
// any more. A caller that can't have the lock back by its deadline touches nothing: it
// marks its cue given up (an atomic flag), and the loop's thread or the next caller
// withdraws it.

using Clock = std::chrono::steady_clock;

namespace {

// After finding no server, answers within this long go straight to the other route: a
// connection attempt costs a millisecond or two (reading the client's configuration,
// asking the X server for a published address), and a server that starts later is
// still found at once by a person's next answer.
constexpr auto kNoServerHold = std::chrono::milliseconds(250);


// The server takes a sample's name in its cache from its event id.
void addIdentity(pa_proplist *props, const StreamIdentity &identity, const std::string &sample)
{
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, identity.applicationName.c_str());
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, identity.applicationId.c_str());
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, identity.applicationId.c_str());
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, identity.mediaName.c_str());
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "event");
    pa_proplist_sets(props, PA_PROP_EVENT_ID, sample.c_str());
}

// What tells one cue from another in the cache: its format and every sample.
std::uint64_t keyOf(const Pcm &pcm)
{
    const std::string_view bytes(reinterpret_cast<const char *>(pcm.samples.data()),
                                 pcm.samples.size() * sizeof(std::int16_t));
    return std::hash<std::string_view>{}(bytes) ^ (std::uint64_t(pcm.rate) << 8) ^ std::uint64_t(pcm.channels);
}

Clock::time_point later(Clock::duration d) { return Clock::now() + d; }

} // namespace

struct PulsePlayer::Impl
{
    // One answer's business with the server, from the question whether the cue is still
    // cached to the end of the sink input the server plays it on.
    struct Cue
    {
        Impl *impl;
        std::size_t outstanding = 0; // requests whose callback is still to come
        std::uint64_t replies = 0;   // callbacks so far: a caller waits for the next
        bool failed = false;
        bool cached = false;                     // the server has the sample
        pa_volume_t level = PA_VOLUME_NORM;      // the desktop's event sounds', where it was asked
        std::uint32_t input = PA_INVALID_INDEX;  // the sink input it plays the cue on
        bool gone = false;                       // that sink input has ended
        std::uint32_t sink = PA_INVALID_INDEX;   // the sink it plays on
        // How far behind the sink played when the server first told: a sink that plays
        // a new sound after all it holds starts the cue that much later.
        std::optional<std::chrono::microseconds> sinkBehind;
        Clock::time_point heardBy{};             // the end of it, as far as the server has told
        bool done = false;                       // the answer is over
        std::atomic<bool> givenUp{false};        // over, by a caller that had no lock
    };

    // The cue on its way into the server's cache; the bytes are written once the server
    // has made the upload stream.
    struct Upload
    {
        std::uint64_t key;
        std::string name;
        pa_sample_spec spec;
        std::vector<std::uint8_t> bytes;
        pa_stream *stream = nullptr;
    };

    StreamIdentity identity;
    std::chrono::milliseconds margin;
    PulseLoop &loop;
    bool held = false; // the caller holds the loop's lock
    Clock::time_point lockBy{}; // the answer's deadline: a short wait still has until then to take the lock back

    pa_context *context = nullptr;
    bool serverKnown = false; // which server it is, once connected
    // PipeWire's session manager may set a new stream's volume only once it has started
    // playing, so the cue starts at the desktop's event-sound level by itself there.
    bool pipeWire = false;
    // The server has left a request unanswered past an answer's deadline: the answers
    // after it go on at once, until the server says anything again.
    bool silent = false;
    Clock::time_point noServerUntil{};
    std::list<Cue> cues;
    std::vector<std::uint32_t> endedLately; // sink inputs that ended before their cue heard of them
    std::optional<Upload> upload;
    std::optional<std::uint64_t> cachedKey; // what this connection put in the cache, under cachedName
    std::string cachedName;

    Impl(StreamIdentity id, std::chrono::milliseconds m, PulseLoop &l) : identity(std::move(id)), margin(m), loop(l) {}

    // ---- the connection

    pa_context_state_t contextState() const { return context ? pa_context_get_state(context) : PA_CONTEXT_FAILED; }

    void heard() // anything at all from the server
    {
        silent = false;
        loop.signal();
    }

    static void onContext(pa_context *c, void *self)
    {
        auto *impl = static_cast<Impl *>(self);
        if (pa_context_get_state(c) == PA_CONTEXT_READY) {
            pa_context_set_subscribe_callback(c, onEvent, impl);
            if (pa_operation *op = pa_context_subscribe(c, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr))
                pa_operation_unref(op);
            if (pa_operation *op = pa_context_get_server_info(c, onServerInfo, impl))
                pa_operation_unref(op);
            else
                impl->serverKnown = true;
            if (impl->upload)
                impl->sendUpload();
        }
        impl->heard();
    }

    static void onServerInfo(pa_context *, const pa_server_info *info, void *self)
    {
        auto *impl = static_cast<Impl *>(self);
        impl->pipeWire = info && info->server_name && std::string_view(info->server_name).find("PipeWire") != std::string_view::npos;
        impl->serverKnown = true;
        impl->heard();
    }

    // Starts a connection; it is answered on the loop's thread. No server is ever spawned.
    void open()
    {
        drop();
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, identity.applicationName.c_str());
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, identity.applicationId.c_str());
        pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, identity.applicationId.c_str());
        // libpulse 15 to 17 can spin for ever on the loop's thread, the loop locked, when
        // a server hangs up while handing over its shared-memory ring buffer; without
        // shared memory none is ever offered. The cue is a few kilobytes a time.
        pa_proplist_sets(props, PA_PROP_CONTEXT_FORCE_DISABLE_SHM, "yes");
        context = pa_context_new_with_proplist(loop.api(), identity.applicationName.c_str(), props);
        pa_proplist_free(props);
        if (!context)
            return;
        pa_context_set_state_callback(context, onContext, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            drop();
    }

    // Once the connection has gone nothing of the server's reaches any record: all go.
    void drop()
    {
        dropUpload();
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        cues.clear();
        serverKnown = false;
        endedLately.clear();
        mixesAtOnce.clear();
        cachedKey.reset();
        silent = false;
    }

    enum class Link { Ready, Silent, Late, NoServer };

    Link link(Clock::time_point deadline)
    {
        switch (contextState()) {
        case PA_CONTEXT_READY:
            if (silent)
                return Link::Silent;
            if (serverKnown)
                return Link::Ready;
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            if (Clock::now() < noServerUntil)
                return Link::NoServer;
            open();
            break;
        default:
            // Still being made: this answer waits for it within its own deadline, unless
            // the server already kept one waiting past its deadline.
            if (silent)
                return Link::Silent;
            break;
        }
        if (!waitFor(deadline, [&] { return !PA_CONTEXT_IS_GOOD(contextState()) || (contextState() == PA_CONTEXT_READY && serverKnown); }))
            return Link::Late;
        if (contextState() == PA_CONTEXT_READY)
            return Link::Ready;
        drop();
        noServerUntil = later(kNoServerHold);
        return Link::NoServer;
    }

    // ---- the sample cache

    std::string nameFor(std::uint64_t key) const
    {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
        return identity.applicationId + ".cue-" + hex;
    }

    void dropUpload()
    {
        if (upload && upload->stream) {
            pa_stream_set_state_callback(upload->stream, nullptr, nullptr);
            pa_stream_disconnect(upload->stream);
            pa_stream_unref(upload->stream);
        }
        upload.reset();
    }

    // Puts the cue in the cache, now or once the connection is up.
    void beginUpload(const Pcm &pcm, std::uint64_t key)
    {
        if (upload && upload->key == key)
            return;
        dropUpload();
        const auto *data = reinterpret_cast<const std::uint8_t *>(pcm.samples.data());
        upload = Upload{key, nameFor(key),
                        pa_sample_spec{PA_SAMPLE_S16NE, std::uint32_t(pcm.rate), std::uint8_t(pcm.channels)},
                        std::vector<std::uint8_t>(data, data + pcm.samples.size() * sizeof(std::int16_t))};
        if (contextState() == PA_CONTEXT_READY)
            sendUpload();
    }

    void sendUpload()
    {
        pa_proplist *props = pa_proplist_new();
        addIdentity(props, identity, upload->name);
        upload->stream = pa_stream_new_with_proplist(context, upload->name.c_str(), &upload->spec, nullptr, props);
        pa_proplist_free(props);
        if (!upload->stream) {
            upload.reset();
            return;
        }
        pa_stream_set_state_callback(upload->stream, onUploadState, this);
        if (pa_stream_connect_upload(upload->stream, upload->bytes.size()) < 0)
            dropUpload();
    }

    static void onUploadState(pa_stream *stream, void *self)
    {
        auto *impl = static_cast<Impl *>(self);
        Upload &up = *impl->upload;
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            if (pa_stream_write(stream, up.bytes.data(), up.bytes.size(), nullptr, 0, PA_SEEK_RELATIVE) < 0
                || pa_stream_finish_upload(stream) < 0)
                impl->dropUpload();
            break;
        case PA_STREAM_TERMINATED: // the server has it
            if (impl->cachedKey && impl->cachedName != up.name)
                if (pa_operation *op = pa_context_remove_sample(impl->context, impl->cachedName.c_str(), nullptr, nullptr))
                    pa_operation_unref(op);
            impl->cachedKey = up.key;
            impl->cachedName = up.name;
            impl->dropUpload();
            break;
        case PA_STREAM_FAILED:
            impl->dropUpload();
            break;
        default:
            return;
        }
        impl->heard();
    }

    // ---- one cue

    // Sends a request whose callback reaches the cue.
    template <class Send>
    bool ask(Cue &cue, Send send)
    {
        pa_operation *op = send(&cue);
        if (!op)
            return false;
        pa_operation_unref(op);
        ++cue.outstanding;
        return true;
    }

    static Cue &answered(void *c)
    {
        auto &cue = *static_cast<Cue *>(c);
        --cue.outstanding;
        ++cue.replies;
        cue.impl->heard();
        return cue;
    }

    // The end of the list, or an error: "no such sample", or the connection's end.
    static void onSampleInfo(pa_context *, const pa_sample_info *info, int, void *c)
    {
        if (info)
            static_cast<Cue *>(c)->cached = true;
        else
            answered(c);
    }

    // The entry the desktop's "System Sounds" slider keeps.
    static void onEventLevel(pa_context *, const pa_ext_stream_restore_info *info, int, void *c)
    {
        if (!info) {
            answered(c);
            return;
        }
        if (info->name && std::string_view(info->name) == "sink-input-by-media-role:event")
            static_cast<Cue *>(c)->level = info->mute ? PA_VOLUME_MUTED
                : info->volume.channels > 0 ? pa_cvolume_avg(&info->volume) : PA_VOLUME_NORM;
    }

    static void onPlayed(pa_context *, std::uint32_t input, void *c)
    {
        Cue &cue = answered(c);
        if (input == PA_INVALID_INDEX) {
            cue.failed = true;
            return;
        }
        cue.input = input;
        auto &ended = cue.impl->endedLately;
        cue.gone = std::find(ended.begin(), ended.end(), input) != ended.end();
        if (cue.done || cue.givenUp)
            cue.impl->withdraw(cue);
    }

    // How far the server has got with the cue.
    static void onInputInfo(pa_context *, const pa_sink_input_info *info, int eol, void *c)
    {
        auto &cue = *static_cast<Cue *>(c);
        if (info) {
            cue.sink = info->sink;
            if (!cue.sinkBehind)
                cue.sinkBehind = std::chrono::microseconds(info->sink_usec);
            return;
        }
        answered(c);
        // Asked after its sink input had ended: it has none any more.
        if (eol < 0)
            cue.gone = true;
    }

    // Whether a sink mixes a new sound in at once, taking back the silence it had
    // rendered ahead (PulseAudio's sinks on a sound card, and its null sinks), or plays
    // it after all it holds (pipes, Bluetooth, network sinks, a null sink made not to
    // rewind). The server does not say which, so it is told by the module that made the sink.
    std::vector<std::pair<std::uint32_t, bool>> mixesAtOnce;

    static void onSinkInfo(pa_context *, const pa_sink_info *info, int, void *c)
    {
        auto &cue = *static_cast<Cue *>(c);
        Impl &impl = *cue.impl;
        if (info) {
            const std::string_view driver = info->driver ? info->driver : "";
            if (driver.find("module-null-sink") != std::string_view::npos && info->owner_module != PA_INVALID_INDEX)
                // A null sink may have been made not to rewind.
                impl.ask(cue, [&](Cue *c) { return pa_context_get_module_info(impl.context, info->owner_module, onNullSinkModule, c); });
            else
                impl.mixesAtOnce.emplace_back(info->index, driver.find("module-alsa") != std::string_view::npos);
            return;
        }
        answered(c);
        if (cue.outstanding == 0 && !impl.mixesAtOnceKnown(cue.sink))
            impl.mixesAtOnce.emplace_back(cue.sink, false);
    }

    static void onNullSinkModule(pa_context *, const pa_module_info *info, int, void *c)
    {
        auto &cue = *static_cast<Cue *>(c);
        if (info) {
            const std::string_view args = info->argument ? info->argument : "";
            cue.impl->mixesAtOnce.emplace_back(cue.sink, args.find("norewinds=1") == std::string_view::npos);
            return;
        }
        answered(c);
        if (!cue.impl->mixesAtOnceKnown(cue.sink))
            cue.impl->mixesAtOnce.emplace_back(cue.sink, false);
    }

    const bool *mixesAtOnceKnown(std::uint32_t sink) const
    {
        const auto found = std::find_if(mixesAtOnce.begin(), mixesAtOnce.end(), [&](const auto &s) { return s.first == sink; });
        return found == mixesAtOnce.end() ? nullptr : &found->second;
    }

    // When the cue ends: its length after the server made its sink input, and, on a sink
    // that plays it after what it held, that much later.
    void reckon(Cue &cue, Clock::time_point start, Clock::duration length)
    {
        const bool *atOnce = mixesAtOnceKnown(cue.sink);
        cue.heardBy = start + length + (atOnce && !*atOnce && cue.sinkBehind ? *cue.sinkBehind : Clock::duration{});
    }

    void askProgress(Cue &cue)
    {
        ask(cue, [&](Cue *c) { return pa_context_get_sink_input_info(context, cue.input, onInputInfo, c); });
    }

    static void onEvent(pa_context *, pa_subscription_event_type_t type, std::uint32_t index, void *self)
    {
        auto *impl = static_cast<Impl *>(self);
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK_INPUT
            && (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE) {
            const auto cue = std::find_if(impl->cues.begin(), impl->cues.end(),
                                          [&](const Cue &c) { return c.input == index; });
            if (cue != impl->cues.end()) {
                cue->gone = true;
            } else {
                // May end before the server's answer to play it has come: kept a while.
                impl->endedLately.push_back(index);
                if (impl->endedLately.size() > 16)
                    impl->endedLately.erase(impl->endedLately.begin());
            }
        }
        impl->heard();
    }

    void withdraw(Cue &cue)
    {
        if (cue.input == PA_INVALID_INDEX || cue.gone)
            return;
        cue.gone = true;
        if (pa_operation *op = pa_context_kill_sink_input(
                context, cue.input, [](pa_context *, int, void *self) { static_cast<Impl *>(self)->heard(); }, this))
            pa_operation_unref(op);
    }

    // Frees the records of answers that are over and that nothing can reach any more.
    void tidy()
    {
        for (auto c = cues.begin(); c != cues.end();) {
            if (c->givenUp) {
                c->done = true;
                withdraw(*c);
            }
            c = c->done && c->outstanding == 0 ? cues.erase(c) : std::next(c);
        }
    }

    // ---- the answer

    // Lets the loop run until `done` holds; false at the deadline, once the connection
    // has ended, or where the lock can't be had back by then.
    template <class Done>
    bool waitFor(Clock::time_point deadline, Done done)
    {
        while (!done()) {
            if (Clock::now() >= deadline || !PA_CONTEXT_IS_GOOD(contextState()))
                return false;
            if (!loop.wait(deadline, lockBy)) {
                held = false;
                return false;
            }
        }
        return true;
    }

    // The answer is over without its cue heard.
    Result giveUp(Cue &cue)
    {
        if (!held) {
            cue.givenUp = true;
            return Result::NotHeard;
        }
        // The server has kept the answer waiting: the answers after this one don't wait
        // for it until it says anything again (a server that was only slow answers the
        // withdrawal at once).
        silent = true;
        cue.done = true;
        withdraw(cue);
        tidy();
        return Result::NotHeard;
    }

    Result finish(Cue &cue, Result result)
    {
        cue.done = true;
        tidy();
        return result;
    }

    Result play(const Pcm &pcm, Clock::time_point deadline)
    {
        tidy();
        switch (link(deadline)) {
        case Link::NoServer: return Result::NoServer;
        case Link::Silent: return Result::NotHeard;
        case Link::Late:
            // The server has kept the connection waiting: so it does the answers after this one.
            silent = held;
            return Result::NotHeard;
        case Link::Ready: break;
        }
        Cue &cue = cues.emplace_back();
        cue.impl = this;
        const std::uint64_t key = keyOf(pcm);
        const auto uploaded = [&] { return !upload || upload->key != key; };
        if (pipeWire) {
            const std::uint64_t before = cue.replies;
            if (ask(cue, [&](Cue *c) { return pa_ext_stream_restore_read(context, onEventLevel, c); })
                && !waitFor(deadline, [&] { return cue.replies > before; }))
                return giveUp(cue);
        }
        // Either the upload or the question whether the server still has the cue is
        // answered before the cue is played: a server that has stopped is sent nothing
        // it could play late when it wakes.
        if (cachedKey == key && !upload) {
            std::uint64_t before = cue.replies;
            if (!ask(cue, [&](Cue *c) { return pa_context_get_sample_info_by_name(context, cachedName.c_str(), onSampleInfo, c); }))
                return finish(cue, Result::NotHeard);
            if (!waitFor(deadline, [&] { return cue.replies > before; }))
                return giveUp(cue);
            if (!cue.cached)
                cachedKey.reset(); // taken out of the cache by someone else: put back
        }
        if (cachedKey != key) {
            beginUpload(pcm, key);
            if (!waitFor(deadline, uploaded))
                return giveUp(cue);
            if (cachedKey != key)
                return finish(cue, Result::NotHeard); // refused
        }

        pa_proplist *props = pa_proplist_new();
        addIdentity(props, identity, cachedName);
        const bool sent = ask(cue, [&](Cue *c) {
            return pa_context_play_sample_with_proplist(context, cachedName.c_str(), nullptr,
                                                        pipeWire ? cue.level : PA_VOLUME_INVALID, props, onPlayed, c);
        });
        pa_proplist_free(props);
        if (!sent)
            return finish(cue, Result::NotHeard);
        if (!waitFor(deadline, [&] { return cue.failed || cue.input != PA_INVALID_INDEX; }))
            return giveUp(cue);
        if (cue.failed)
            return finish(cue, Result::NotHeard);
        const Clock::time_point played = Clock::now();
        // PipeWire's pulse server says nothing of how far behind its graph plays, and ends
        // the sink input once the graph has played the cue out: that is its end.
        if (pipeWire)
            return waitFor(deadline, [&] { return cue.gone; }) ? finish(cue, Result::Heard) : giveUp(cue);

        for (;;) {
            std::uint64_t before = cue.replies;
            if (!cue.gone)
                askProgress(cue);
            if (!waitFor(deadline, [&] { return cue.replies > before || cue.gone; }))
                return giveUp(cue);
            if (cue.sink != PA_INVALID_INDEX && !mixesAtOnceKnown(cue.sink)
                && ask(cue, [&](Cue *c) { return pa_context_get_sink_info_by_index(context, cue.sink, onSinkInfo, c); })
                && !waitFor(deadline, [&] { return mixesAtOnceKnown(cue.sink) != nullptr; }))
                return giveUp(cue);
            reckon(cue, played, pcm.length());
            // The server has just answered: past the cue's end, it has played it.
            if (Clock::now() >= cue.heardBy)
                return finish(cue, Result::Heard);
            // Then the server is asked again: a server that stalled meanwhile did not play
            // it. A connection that ends meanwhile ends the answer.
            const auto ended = [&] { return !PA_CONTEXT_IS_GOOD(contextState()); };
            if (waitFor(std::min(cue.heardBy, deadline), ended) || !held || Clock::now() >= deadline)
                return giveUp(cue);
        }
    }
};

PulsePlayer::PulsePlayer(StreamIdentity identity, std::chrono::milliseconds margin, std::shared_ptr<PulseLoop> loop)
{
    try {
        loop_ = loop ? std::move(loop) : std::make_shared<PulseLoop>();
        impl_ = std::make_unique<Impl>(std::move(identity), margin, *loop_);
    } catch (...) {
    }
}

PulsePlayer::~PulsePlayer()
{
    if (!impl_ || !loop_->started())
        return;
    if (loop_->lock(later(std::chrono::seconds(1)))) {
        impl_->drop();
        loop_->unlock();
        return;
    }
    // The loop's thread keeps the lock: it may still reach the connection's state, which
    // is left to it.
    static_cast<void>(impl_.release());
}

void PulsePlayer::prepare(const Pcm &pcm) noexcept
{
    try {
        if (!impl_ || !loop_->started() || pcm.frames() == 0)
            return;
        if (!loop_->lock(later(std::chrono::milliseconds(100))))
            return;
        if (!PA_CONTEXT_IS_GOOD(impl_->contextState()))
            impl_->open();
        if (const std::uint64_t key = keyOf(pcm); impl_->cachedKey != key)
            impl_->beginUpload(pcm, key);
        loop_->unlock();
    } catch (...) {
    }
}

PulsePlayer::Result PulsePlayer::play(const Pcm &pcm) noexcept
{
    // The answer's one deadline, before anything else: every lock and wait keeps to it.
    const Clock::time_point deadline = Clock::now() + pcm.length() + (impl_ ? impl_->margin : std::chrono::milliseconds(0));
    try {
        if (!impl_ || pcm.frames() == 0)
            return Result::NotHeard;
        if (!loop_->started())
            return Result::NoServer;
        if (!loop_->lock(deadline))
            return Result::NotHeard;
        impl_->held = true;
        impl_->lockBy = deadline;
        const Result result = impl_->play(pcm, deadline);
        if (impl_->held)
            loop_->unlock();
        impl_->held = false;
        return result;
    } catch (...) {
        // Only allocation can throw, and only with the lock held.
        if (impl_->held)
            loop_->unlock();
        impl_->held = false;
        return Result::NotHeard;
    }
}
