#include "pulseplayer.h"
#include "pulseloop.h"

#include <pulse/context.h>
#include <pulse/error.h>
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
using std::chrono::microseconds;

namespace {

// After finding no server, answers within this long go straight to the other route: a
// connection attempt costs a millisecond or two, and a server that starts later is still
// found at once by a person's next answer.
constexpr auto kNoServerHold = std::chrono::milliseconds(250);

// A sink's latency that a client keeps low (a recorder, a call): under this, a sink that
// renders ahead may still play its block before a new sound.
constexpr std::chrono::microseconds kLowLatency = std::chrono::milliseconds(50);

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
    // One answer's business with the server, from the request to play the cue to the end
    // of the sink input the server plays it on.
    struct Cue
    {
        Impl *impl;
        std::size_t outstanding = 0; // requests whose callback is still to come
        bool failed = false;         // the server did not play it
        bool missing = false;        // because it no longer had the sample
        std::uint32_t input = PA_INVALID_INDEX; // the sink input it plays the cue on
        bool gone = false;                      // that sink input has ended
        microseconds sinkHolds{}; // what the default sink held when asked, on one that plays after it
        bool done = false;                // the answer is over
        // The server left a request of it unanswered at its answer's end, the loop running
        // all the while: it has stopped, until it answers.
        bool overdue = false;
        std::atomic<bool> givenUp{false}; // over, by a caller that had no lock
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
    bool held = false;          // the caller holds the loop's lock
    Clock::time_point lockBy{}; // the answer's deadline: a short wait still has until then to take the lock back

    pa_context *context = nullptr;
    bool reached = false;     // a server took the connection (it may still hang up)
    bool serverKnown = false; // which server it is, once connected
    // PipeWire's pulse server ends a sample's sink input once its graph has played it out
    // (its "drained"); PulseAudio's, once its sink has rendered all of it, which on a sink
    // that renders far ahead may be long after it was heard.
    bool removalIsEnd = false;
    Clock::time_point noServerUntil{};
    bool failedAfterReaching = false; // the last connection reached a server, which then failed
    std::list<Cue> cues;
    std::vector<std::uint32_t> endedLately; // sink inputs that ended before their cue heard of them
    std::optional<Upload> upload;
    std::optional<std::uint64_t> cachedKey; // what this connection put in the cache, under cachedName
    std::string cachedName;
    // The default sink mixes a new sound in at once: its latency is the server's to set
    // from what its inputs ask, so it renders ahead and takes back what it rendered to
    // mix a new sound in (a sound card's under timer scheduling, a null sink, a filter
    // over one), and it is no network's. Asked of the server, and asked again when a
    // sink comes or goes or the default sink changes; a sink that plays a new sound after
    // all it holds is asked every time, as what it holds changes from one answer to the next.
    bool mixesAtOnce = false;
    // What such a sink may still play first: the latency it was set to, where some client
    // keeps it low. A sink that does not rewind (a null sink made not to) plays a new
    // sound after its next block at worst; one held at a second or two rewinds, or holds
    // more than any answer could wait.
    microseconds mixesAfter{};

    Impl(StreamIdentity id, std::chrono::milliseconds m, PulseLoop &l) : identity(std::move(id)), margin(m), loop(l) {}

    // ---- the connection

    pa_context_state_t contextState() const { return context ? pa_context_get_state(context) : PA_CONTEXT_FAILED; }

    static void onContext(pa_context *c, void *self)
    {
        auto *impl = static_cast<Impl *>(self);
        const pa_context_state_t state = pa_context_get_state(c);
        if (state == PA_CONTEXT_AUTHORIZING || state == PA_CONTEXT_SETTING_NAME || state == PA_CONTEXT_READY)
            impl->reached = true;
        if (state == PA_CONTEXT_READY) {
            pa_context_set_subscribe_callback(c, onEvent, impl);
            const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SINK
                                                     | PA_SUBSCRIPTION_MASK_SERVER);
            if (pa_operation *op = pa_context_subscribe(c, mask, nullptr, nullptr))
                pa_operation_unref(op);
            if (pa_operation *op = pa_context_get_server_info(c, onServerInfo, impl))
                pa_operation_unref(op);
            else
                impl->serverKnown = true;
            if (impl->upload)
                impl->sendUpload();
        }
        impl->loop.signal();
    }

    static void onServerInfo(pa_context *, const pa_server_info *info, void *self)
    {
        auto *impl = static_cast<Impl *>(self);
        impl->removalIsEnd = info && info->server_name && std::string_view(info->server_name).find("PipeWire") != std::string_view::npos;
        impl->serverKnown = true;
        impl->loop.signal();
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
        reached = serverKnown = false;
        endedLately.clear();
        mixesAtOnce = false;
        cachedKey.reset();
    }

    // NotHeard: a server took the connection and failed, and is not passed over to the
    // other route, which would reach it again through ALSA's plugin for it.
    enum class Link { Ready, Late, NoServer, Failed };

    Link link(Clock::time_point deadline)
    {
        switch (contextState()) {
        case PA_CONTEXT_READY:
            if (serverKnown)
                return Link::Ready;
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            if (Clock::now() < noServerUntil)
                return failedAfterReaching ? Link::Failed : Link::NoServer;
            open();
            break;
        default:
            break; // still being made: this answer waits for it within its own deadline
        }
        if (!waitFor(deadline, [&] { return !PA_CONTEXT_IS_GOOD(contextState()) || (contextState() == PA_CONTEXT_READY && serverKnown); }))
            return Link::Late;
        if (contextState() == PA_CONTEXT_READY)
            return Link::Ready;
        failedAfterReaching = reached;
        drop();
        noServerUntil = later(kNoServerHold);
        return failedAfterReaching ? Link::Failed : Link::NoServer;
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
        impl->loop.signal();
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
        cue.impl->loop.signal();
        return cue;
    }

    static void onPlayed(pa_context *context, std::uint32_t input, void *c)
    {
        Cue &cue = answered(c);
        if (input == PA_INVALID_INDEX) {
            cue.failed = true;
            cue.missing = pa_context_errno(context) == PA_ERR_NOENTITY;
            return;
        }
        cue.input = input;
        auto &ended = cue.impl->endedLately;
        cue.gone = std::find(ended.begin(), ended.end(), input) != ended.end();
        if (cue.done || cue.givenUp)
            cue.impl->withdraw(cue);
    }

    // The answer to whether the cue's sink input is still there.
    static void onInputInfo(pa_context *, const pa_sink_input_info *info, int eol, void *c)
    {
        if (info)
            return;
        answered(c);
        if (eol < 0)
            static_cast<Cue *>(c)->gone = true;
    }

    static void onSinkInfo(pa_context *, const pa_sink_info *info, int, void *c)
    {
        auto &cue = *static_cast<Cue *>(c);
        if (!info) {
            answered(c);
            return;
        }
        Impl &impl = *cue.impl;
        impl.mixesAtOnce = (info->flags & PA_SINK_DYNAMIC_LATENCY) && !(info->flags & PA_SINK_NETWORK);
        impl.mixesAfter = microseconds(info->configured_latency) <= kLowLatency ? microseconds(info->configured_latency) : microseconds{};
        cue.sinkHolds = microseconds(info->latency);
    }

    bool askInput(Cue &cue)
    {
        return ask(cue, [&](Cue *c) { return pa_context_get_sink_input_info(context, cue.input, onInputInfo, c); });
    }

    static void onEvent(pa_context *, pa_subscription_event_type_t type, std::uint32_t index, void *self)
    {
        auto *impl = static_cast<Impl *>(self);
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER || (facility == PA_SUBSCRIPTION_EVENT_SINK && kind != PA_SUBSCRIPTION_EVENT_CHANGE))
            impl->mixesAtOnce = false; // a sink came or went, or the default changed
        else if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT && kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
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
        impl->loop.signal();
    }

    static void onWithdrawn(pa_context *, int, void *c) { answered(c); }

    void withdraw(Cue &cue)
    {
        if (cue.input == PA_INVALID_INDEX || cue.gone)
            return;
        cue.gone = true;
        // Outstanding until the server answers it: till then the server has stopped.
        ask(cue, [&](Cue *c) { return pa_context_kill_sink_input(context, cue.input, onWithdrawn, c); });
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

    // The answer is over, heard or not; a cue not heard is withdrawn, now or as soon as
    // the server says which sink input it is.
    Result finish(Cue &cue, Result result)
    {
        if (!held) {
            cue.givenUp = true;
            return result;
        }
        cue.done = true;
        if (result != Result::Heard)
            withdraw(cue);
        // Past its deadline with the loop running, a request still unanswered, the
        // withdrawal included, says the server has stopped.
        cue.overdue = cue.outstanding > 0;
        tidy();
        return result;
    }

    Result play(const Pcm &pcm, Clock::time_point deadline)
    {
        tidy();
        switch (link(deadline)) {
        case Link::NoServer: return Result::NoServer;
        case Link::Failed:
        case Link::Late: return Result::NotHeard;
        case Link::Ready: break;
        }
        Cue &cue = cues.emplace_back();
        cue.impl = this;
        // A server that left an earlier answer's request unanswered past its deadline has
        // stopped: it is sent nothing it could play late on waking, and the answer goes on
        // at once. Its reply ends that, whenever it comes. A request of an answer that gave
        // up without the loop, or the withdrawal just sent for it, says nothing of the
        // server: the loop could not hear the reply.
        if (std::any_of(cues.begin(), cues.end(), [&](const Cue &c) { return c.overdue && c.outstanding > 0; }))
            return finish(cue, Result::NotHeard);
        const std::uint64_t key = keyOf(pcm);
        for (bool again = false;; again = true) {
            if (cachedKey != key) {
                beginUpload(pcm, key);
                if (!waitFor(deadline, [&] { return !upload || upload->key != key; }))
                    return finish(cue, Result::NotHeard);
                if (cachedKey != key)
                    return finish(cue, Result::NotHeard); // refused
            }
            pa_proplist *props = pa_proplist_new();
            addIdentity(props, identity, cachedName);
            const bool sent = ask(cue, [&](Cue *c) {
                return pa_context_play_sample_with_proplist(context, cachedName.c_str(), nullptr, PA_VOLUME_INVALID,
                                                            props, onPlayed, c);
            });
            pa_proplist_free(props);
            if (!sent || !waitFor(deadline, [&] { return cue.failed || cue.input != PA_INVALID_INDEX; }))
                return finish(cue, Result::NotHeard);
            if (!cue.missing || again)
                break;
            // Taken out of the cache by someone else: put back, once.
            cachedKey.reset();
            cue.failed = cue.missing = false;
        }
        if (cue.failed)
            return finish(cue, Result::NotHeard);
        const Clock::time_point played = Clock::now();
        const auto told = [&] { return cue.outstanding == 0; }; // every question answered

        if (removalIsEnd)
            return finish(cue, waitFor(deadline, [&] { return cue.gone; }) ? Result::Heard : Result::NotHeard);
        // The cue's length after the server started it, on a sink that mixes it in at
        // once; after all the sink held then, on any other.
        if (!mixesAtOnce
            && (!ask(cue, [&](Cue *c) { return pa_context_get_sink_info_by_name(context, "@DEFAULT_SINK@", onSinkInfo, c); })
                || !waitFor(deadline, told)))
            return finish(cue, Result::NotHeard);
        const Clock::time_point end = played + pcm.length() + (mixesAtOnce ? mixesAfter : cue.sinkHolds);
        const auto ended = [&] { return !PA_CONTEXT_IS_GOOD(contextState()); };
        if (waitFor(std::min(end, deadline), ended) || !held || Clock::now() < end)
            return finish(cue, Result::NotHeard);
        if (cue.gone)
            return finish(cue, Result::Heard);
        // The server has said nothing since: it is asked once more, as one that stopped
        // meanwhile did not play the cue.
        return finish(cue, askInput(cue) && waitFor(deadline, told) ? Result::Heard : Result::NotHeard);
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
