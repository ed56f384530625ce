#include "pulseplayer.h"

#include <pulse/context.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>

using Clock = std::chrono::steady_clock;

namespace {

// How much the server asks for at a time, which also sets how far behind the sink it
// plays; its buffer is made to hold the whole cue, which is written at once.
constexpr pa_usec_t kRequestUs = 10000;

// After finding no server, answers within this long go straight to the other route: a
// connection attempt costs a millisecond or two (reading the client's configuration,
// asking the X server for a published address), and a server that starts later is
// still found at once by a person's next answer.
constexpr auto kNoServerHold = std::chrono::milliseconds(250);

// What a stream is made for: the cue's format and size.
struct Shape
{
    int rate;
    int channels;
    std::size_t bytes;
    bool operator==(const Shape &) const = default;
};

Shape shapeOf(const Pcm &pcm) { return {pcm.rate, pcm.channels, pcm.samples.size() * sizeof(std::int16_t)}; }

// A stream's callbacks point into the player: they are cleared before it is let go.
void release(pa_stream *stream, bool disconnect)
{
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    if (disconnect)
        pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

void addApplication(pa_proplist *props, const StreamIdentity &identity)
{
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, identity.applicationName.c_str());
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, identity.applicationId.c_str());
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, identity.applicationId.c_str());
}

pa_usec_t usecFrom(Clock::duration d)
{
    return pa_usec_t(std::max<Clock::rep>(0, std::chrono::duration_cast<std::chrono::microseconds>(d).count()));
}

} // namespace

// Everything here is touched only with the loop locked: by the caller while it waits,
// and by the loop's own thread in the callbacks, which wake the caller and, once a
// connection is made, set up the spare stream.
struct PulsePlayer::Impl
{
    StreamIdentity identity;
    std::chrono::milliseconds margin;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    // The next cue's stream, made ahead and corked: a new stream takes a server some
    // milliseconds to set up (PipeWire's session manager links it first), which would
    // otherwise come on top of every answer.
    pa_stream *spare = nullptr;
    std::optional<Shape> wanted; // what the spare is made for: the last cue played or prepared
    Clock::time_point noServerUntil{};

    enum class Link { Ready, Stuck, NoServer };

    static void wake(void *self) { pa_threaded_mainloop_signal(static_cast<Impl *>(self)->loop, 0); }
    static void onContext(pa_context *c, void *self)
    {
        auto *impl = static_cast<Impl *>(self);
        if (pa_context_get_state(c) == PA_CONTEXT_READY && impl->context == c)
            impl->makeSpare();
        wake(self);
    }
    static void onStream(pa_stream *, void *self) { wake(self); }
    static void onRequest(pa_stream *, std::size_t, void *self) { wake(self); }

    pa_context_state_t contextState() const { return context ? pa_context_get_state(context) : PA_CONTEXT_FAILED; }

    // Waits until `done` holds or the deadline passes; the loop's thread runs meanwhile.
    template <class Done>
    bool waitUntil(Clock::time_point deadline, Done done)
    {
        if (done())
            return true;
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero() || !context)
            return false;
        struct Alarm { Impl *self; bool rang; } alarm{this, false};
        pa_time_event *timer = pa_context_rttime_new(
            context, pa_rtclock_now() + usecFrom(left),
            [](pa_mainloop_api *, pa_time_event *, const struct timeval *, void *a) {
                auto *alarm = static_cast<Alarm *>(a);
                alarm->rang = true;
                wake(alarm->self);
            },
            &alarm);
        while (!done() && !alarm.rang)
            pa_threaded_mainloop_wait(loop);
        if (timer)
            pa_threaded_mainloop_get_api(loop)->time_free(timer);
        return done();
    }

    void dropSpare()
    {
        if (spare)
            release(std::exchange(spare, nullptr), true);
    }

    void makeSpare()
    {
        if (!spare && wanted && contextState() == PA_CONTEXT_READY)
            spare = newStream(*wanted, true);
    }

    // The spare if it suits this cue and is still good; else a new stream.
    pa_stream *streamFor(const Shape &shape, bool &corked)
    {
        if (spare && wanted == shape && PA_STREAM_IS_GOOD(pa_stream_get_state(spare))) {
            corked = true;
            return std::exchange(spare, nullptr);
        }
        dropSpare();
        corked = false;
        return newStream(shape, false);
    }

    void drop()
    {
        dropSpare();
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    // Starts a connection; it is answered on the loop's thread. No server is ever spawned.
    void open()
    {
        drop();
        pa_proplist *props = pa_proplist_new();
        addApplication(props, identity);
        context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), identity.applicationName.c_str(),
                                               props);
        pa_proplist_free(props);
        if (!context)
            return;
        pa_context_set_state_callback(context, onContext, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            drop();
    }

    Link link(Clock::time_point deadline)
    {
        switch (contextState()) {
        case PA_CONTEXT_READY:
            return Link::Ready;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            if (Clock::now() < noServerUntil)
                return Link::NoServer;
            break;
        default:
            // A call made after the server last missed a deadline is still unanswered:
            // the server is stuck, and this answer does not wait for it.
            return Link::Stuck;
        }
        open();
        const bool answered = waitUntil(deadline, [&] {
            const pa_context_state_t s = contextState();
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        });
        if (!answered)
            return Link::Stuck; // left to connect in the background
        if (contextState() == PA_CONTEXT_READY)
            return Link::Ready;
        drop();
        noServerUntil = Clock::now() + kNoServerHold;
        return Link::NoServer;
    }

    // The server missed a deadline: the connection is let go and a new one started, so
    // that the next answer finds out at once whether the server answers again.
    void abandon(pa_stream *stream)
    {
        release(stream, false);
        open();
    }

    pa_stream *newStream(const Shape &shape, bool corked)
    {
        pa_sample_spec spec{PA_SAMPLE_S16NE, std::uint32_t(shape.rate), std::uint8_t(shape.channels)};
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_MEDIA_NAME, identity.mediaName.c_str());
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "event");
        addApplication(props, identity);
        pa_stream *stream = pa_stream_new_with_proplist(context, identity.mediaName.c_str(), &spec, nullptr, props);
        pa_proplist_free(props);
        if (!stream)
            return nullptr;
        pa_stream_set_state_callback(stream, onStream, this);
        pa_stream_set_write_callback(stream, onRequest, this);
        const auto request = std::uint32_t(pa_usec_to_bytes(kRequestUs, &spec));
        const auto whole = std::uint32_t(std::max<std::size_t>(2 * request, shape.bytes));
        pa_buffer_attr attr{std::uint32_t(-1), whole, std::uint32_t(-1), request, std::uint32_t(-1)};
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | (corked ? PA_STREAM_START_CORKED : 0));
        if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
            pa_stream_unref(stream);
            return nullptr;
        }
        return stream;
    }

    Result play(const Pcm &pcm)
    {
        const Clock::time_point deadline = Clock::now() + pcm.length() + margin;
        switch (link(deadline)) {
        case Link::NoServer: return Result::NoServer;
        case Link::Stuck: return Result::NotHeard;
        case Link::Ready: break;
        }
        const Shape shape = shapeOf(pcm);
        bool corked = false;
        pa_stream *stream = streamFor(shape, corked);
        if (!stream)
            return Result::NotHeard;
        // The next answer most likely plays the same cue: its stream is set up while
        // this one plays.
        wanted = shape;
        makeSpare();

        const auto *at = reinterpret_cast<const std::uint8_t *>(pcm.samples.data());
        const std::uint8_t *const end = at + pcm.samples.size() * sizeof(std::int16_t);
        pa_operation *drain = nullptr;
        bool drained = false, failed = false;
        std::pair<Impl *, bool *> drainedBy{this, &drained};
        Clock::time_point started{};
        // Everything happens here, on the caller's thread: once the stream is ready, the
        // cue is written, the stream uncorked and the server asked to play it out.
        const auto step = [&] {
            const pa_stream_state_t s = pa_stream_get_state(stream);
            if (!PA_STREAM_IS_GOOD(s) || !PA_CONTEXT_IS_GOOD(contextState())) {
                failed = true;
                return true;
            }
            if (s != PA_STREAM_READY)
                return false;
            if (started == Clock::time_point{})
                started = Clock::now();
            // All of it at once, whatever the server asked for: its buffer was made to
            // hold the whole cue, and playing can end no sooner than the cue is written.
            if (at < end && pa_stream_write(stream, at, std::size_t(end - at), nullptr, 0, PA_SEEK_RELATIVE) == 0)
                at = end;
            if (corked) {
                if (pa_operation *op = pa_stream_cork(stream, 0, nullptr, nullptr))
                    pa_operation_unref(op);
                corked = false;
            }
            if (at == end && !drain)
                drain = pa_stream_drain(
                    stream,
                    [](pa_stream *, int success, void *d) {
                        auto *self = static_cast<std::pair<Impl *, bool *> *>(d);
                        *self->second = success != 0;
                        wake(self->first);
                    },
                    &drainedBy);
            return drained;
        };
        const bool done = waitUntil(deadline, step);
        if (drain) {
            pa_operation_cancel(drain);
            pa_operation_unref(drain);
        }
        if (!done) {
            abandon(stream);
            return Result::NotHeard;
        }
        release(stream, true);
        if (failed)
            return Result::NotHeard;
        // A server may report the drain done while the last block still sits in its own
        // buffer; the cue can't have been heard before its length has passed.
        pa_threaded_mainloop_unlock(loop);
        std::this_thread::sleep_until(started + pcm.length());
        pa_threaded_mainloop_lock(loop);
        return Result::Heard;
    }
};

PulsePlayer::PulsePlayer(StreamIdentity identity, std::chrono::milliseconds margin)
    : impl_(std::make_unique<Impl>())
{
    impl_->identity = std::move(identity);
    impl_->margin = margin;
}

PulsePlayer::~PulsePlayer()
{
    if (!impl_->loop)
        return;
    // The loop's thread never waits on the server, so it stops at once.
    pa_threaded_mainloop_lock(impl_->loop);
    impl_->drop();
    pa_threaded_mainloop_unlock(impl_->loop);
    pa_threaded_mainloop_stop(impl_->loop);
    pa_threaded_mainloop_free(impl_->loop);
}

bool PulsePlayer::startLoop() noexcept
{
    if (!impl_->loop) {
        impl_->loop = pa_threaded_mainloop_new();
        if (impl_->loop && pa_threaded_mainloop_start(impl_->loop) < 0) {
            pa_threaded_mainloop_free(impl_->loop);
            impl_->loop = nullptr;
        }
    }
    return impl_->loop != nullptr;
}

void PulsePlayer::prepare(const Pcm &pcm) noexcept
{
    try {
        if (pcm.frames() == 0 || !startLoop())
            return;
        pa_threaded_mainloop_lock(impl_->loop);
        impl_->wanted = shapeOf(pcm);
        // Connecting, then making the spare, happen on the loop's thread.
        if (!PA_CONTEXT_IS_GOOD(impl_->contextState()))
            impl_->open();
        else
            impl_->makeSpare();
        pa_threaded_mainloop_unlock(impl_->loop);
    } catch (...) {
    }
}

PulsePlayer::Result PulsePlayer::play(const Pcm &pcm) noexcept
{
    try {
        if (pcm.frames() == 0)
            return Result::NotHeard;
        if (!startLoop())
            return Result::NoServer;
        struct Locked {
            pa_threaded_mainloop *loop;
            explicit Locked(pa_threaded_mainloop *l) : loop(l) { pa_threaded_mainloop_lock(loop); }
            ~Locked() { pa_threaded_mainloop_unlock(loop); }
        } locked(impl_->loop);
        return impl_->play(pcm);
    } catch (...) {
        return Result::NotHeard;
    }
}
