#include "pulseplayer.h"
#include "pulseloop.h"

#include <pulse/context.h>
#include <pulse/ext-stream-restore.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <pulse/volume.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// Threads: the caller's (play, prepare, the destructor) and the loop's own. Everything
// below is touched only with the loop locked: by the caller while it waits, and by the
// loop's thread in the callbacks, which wake the caller, make the spare once a connection
// is up and let go of streams that were given up while the server was still making them.
// Where the loop's thread gets stuck in libpulse, the caller no longer has the lock: it
// touches nothing of that loop again, and leaves it, with everything its callbacks reach,
// for the program's life.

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

// The desktop's "System Sounds" volume: the restore entry every event sound is made with.
constexpr const char *kEventEntry = "sink-input-by-media-role:event";

// What a stream is made for: the cue's format and size.
struct Shape
{
    int rate;
    int channels;
    std::size_t bytes;
    bool operator==(const Shape &) const = default;
};

Shape shapeOf(const Pcm &pcm) { return {pcm.rate, pcm.channels, pcm.samples.size() * sizeof(std::int16_t)}; }

// The event sounds' volume and mute as the server last said; full and unmuted where it
// keeps no entry (a stream is made so then, and the server saves one as it makes it). A
// stream takes the entry when it is made: PipeWire's session manager neither changes a
// stream already made nor tells its client, so a spare made under another is made again.
struct EventLevel
{
    pa_volume_t volume = PA_VOLUME_NORM;
    bool muted = false;
    bool operator==(const EventLevel &) const = default;
};

void addApplication(pa_proplist *props, const StreamIdentity &identity)
{
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, identity.applicationName.c_str());
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, identity.applicationId.c_str());
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, identity.applicationId.c_str());
}

// Thrown where the loop's thread has kept the lock: the caller no longer holds it.
struct LoopStuck
{
};

// Runs the loop's thread until `done` holds or the deadline passes; the caller holds the
// lock. Every wait on the server goes through here.
template <class Done>
bool waitUntil(PulseLoop &loop, pa_context *context, Clock::time_point deadline, Done done)
{
    while (!done()) {
        if (!context || Clock::now() >= deadline)
            return false;
        if (!loop.wait(deadline))
            throw LoopStuck{};
    }
    return true;
}

// Streams given up on. One still being made can't be withdrawn yet (the server would say
// "bad state" and make it anyway, leaving a paused entry in the mixer): it is kept until
// the server has made it, then withdrawn. The connection's end withdraws the rest.
class Leaving
{
public:
    void add(pa_stream *stream)
    {
        clear(stream);
        if (pa_stream_get_state(stream) == PA_STREAM_CREATING) {
            pa_stream_set_state_callback(stream, onState, this);
            streams_.push_back(stream);
            return;
        }
        finish(stream);
    }
    // The connection is going: the server drops every stream of it.
    void dropAll()
    {
        for (pa_stream *stream : std::exchange(streams_, {})) {
            clear(stream);
            pa_stream_unref(stream);
        }
    }
    // Lets go without a word to the server: for a connection that goes at once.
    static void forget(pa_stream *stream)
    {
        clear(stream);
        pa_stream_unref(stream);
    }

private:
    static void clear(pa_stream *stream)
    {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
    }
    static void finish(pa_stream *stream)
    {
        if (pa_stream_get_state(stream) == PA_STREAM_READY)
            pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    static void onState(pa_stream *stream, void *self)
    {
        if (pa_stream_get_state(stream) == PA_STREAM_CREATING)
            return;
        auto &streams = static_cast<Leaving *>(self)->streams_;
        streams.erase(std::remove(streams.begin(), streams.end(), stream), streams.end());
        clear(stream);
        finish(stream);
    }
    std::vector<pa_stream *> streams_;
};

// The next cue's stream, made ahead and paused, together with what it was made for: the
// cue's format and size, and the event sounds' level at the time. A stream takes a
// server some milliseconds to set up (PipeWire's session manager links it first), which
// would otherwise come on top of every answer.
class Spare
{
public:
    Spare(pa_stream *stream, Shape shape, EventLevel level) : stream_(stream), shape_(shape), level_(level) {}
    Spare(const Spare &) = delete;
    Spare &operator=(const Spare &) = delete;
    Spare(Spare &&other) noexcept
        : stream_(std::exchange(other.stream_, nullptr)), shape_(other.shape_), level_(other.level_) {}
    ~Spare() = default; // given to Leaving or taken before it ends, never dropped unseen

    bool madeFor(const Shape &shape, const EventLevel &level) const { return shape_ == shape && level_ == level; }
    bool good() const { return PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); }
    pa_stream *take() { return std::exchange(stream_, nullptr); }

private:
    pa_stream *stream_;
    Shape shape_;
    EventLevel level_;
};

// One cue on one stream, driven from the caller's thread: once the stream is ready the
// cue is written whole, the stream started and the server asked to play it out; once
// the server says it has, how far behind the sink plays is asked for.
class Playback
{
public:
    Playback(PulseLoop &loop, pa_stream *stream, bool corked, const Pcm &pcm)
        : loop_(&loop), stream_(stream), corked_(corked),
          at_(reinterpret_cast<const std::uint8_t *>(pcm.samples.data())),
          end_(at_ + pcm.samples.size() * sizeof(std::int16_t))
    {
    }
    Playback(const Playback &) = delete;
    Playback &operator=(const Playback &) = delete;
    ~Playback()
    {
        if (loop_->stuck())
            return;
        for (pa_operation *op : {drain_, timing_})
            if (op) {
                pa_operation_cancel(op);
                pa_operation_unref(op);
            }
    }

    bool failed() const { return failed_; }
    Clock::time_point started() const { return started_; }
    // When the last sample leaves the sink, as far as the server can tell; once settled.
    Clock::time_point heardBy() const { return *heardBy_; }

    // Takes the next step the stream's state allows; true once nothing is left to do.
    bool advance()
    {
        if (failed_ || heardBy_)
            return true;
        const pa_stream_state_t s = pa_stream_get_state(stream_);
        if (!PA_STREAM_IS_GOOD(s) || !PA_CONTEXT_IS_GOOD(pa_context_get_state(pa_stream_get_context(stream_)))) {
            failed_ = true;
            return true;
        }
        if (s != PA_STREAM_READY)
            return false;
        if (started_ == Clock::time_point{})
            started_ = Clock::now();
        // All of it at once, whatever the server asked for: its buffer was made to hold
        // the whole cue, and playing can end no sooner than the cue is written.
        if (at_ < end_ && pa_stream_write(stream_, at_, std::size_t(end_ - at_), nullptr, 0, PA_SEEK_RELATIVE) == 0)
            at_ = end_;
        if (corked_) {
            if (pa_operation *op = pa_stream_cork(stream_, 0, nullptr, nullptr))
                pa_operation_unref(op);
            corked_ = false;
        }
        if (at_ == end_ && !drain_ && !(drain_ = pa_stream_drain(stream_, onDrained, this)))
            failed_ = true;
        // Both servers report a drain once the sink has taken the last sample into its
        // own buffer, not once it has played it: what the sink holds then is asked for.
        if (drained_ && !timing_ && !(timing_ = pa_stream_update_timing_info(stream_, onTiming, this)))
            heardBy_ = Clock::now();
        return failed_ || heardBy_;
    }

private:
    static void onDrained(pa_stream *, int success, void *self)
    {
        auto *playback = static_cast<Playback *>(self);
        // A drain the server refuses will not come: the cue is given up on at once.
        (success ? playback->drained_ : playback->failed_) = true;
        playback->loop_->signal();
    }
    static void onTiming(pa_stream *stream, int success, void *self)
    {
        auto *playback = static_cast<Playback *>(self);
        const pa_timing_info *timing = success ? pa_stream_get_timing_info(stream) : nullptr;
        std::int64_t leftUs = timing ? std::int64_t(timing->sink_usec) : 0;
        // The sink goes on taking silence once the cue has run out, and it may have taken
        // some before the drain was reported: that much of what it holds is not the cue.
        if (timing && !timing->read_index_corrupt && !timing->write_index_corrupt) {
            const double bytesPerUs = double(pa_bytes_per_second(pa_stream_get_sample_spec(stream))) / 1e6;
            leftUs += std::int64_t(double(timing->write_index - timing->read_index) / bytesPerUs);
        }
        playback->heardBy_ = Clock::now() + std::chrono::microseconds(std::max<std::int64_t>(0, leftUs));
        playback->loop_->signal();
    }

    PulseLoop *loop_;
    pa_stream *stream_;
    bool corked_;
    const std::uint8_t *at_;
    const std::uint8_t *end_;
    pa_operation *drain_ = nullptr;
    pa_operation *timing_ = nullptr;
    bool drained_ = false;
    bool failed_ = false;
    Clock::time_point started_{};
    std::optional<Clock::time_point> heardBy_;
};

} // namespace

struct PulsePlayer::Impl
{
    StreamIdentity identity;
    std::chrono::milliseconds margin;
    std::unique_ptr<PulseLoop> loop;

    // The connection's life.
    pa_context *context = nullptr;
    // The server missed a deadline and has not answered since: answers don't wait for it.
    bool stuck = false;
    Clock::time_point noServerUntil{};

    std::optional<Spare> spare;
    std::optional<Shape> wanted; // what the next spare is for: the last cue played or prepared
    EventLevel level;            // the event sounds' level, as last read
    Leaving leaving;

    enum class Link { Ready, Stuck, NoServer };

    static void wake(void *self) { static_cast<Impl *>(self)->loop->signal(); }
    static void onContext(pa_context *c, void *self)
    {
        auto *impl = static_cast<Impl *>(self);
        const pa_context_state_t s = pa_context_get_state(c);
        if (impl->context == c && (s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s)))
            impl->stuck = false;
        if (impl->context == c && s == PA_CONTEXT_READY)
            impl->readLevelThenMakeSpare();
        wake(self);
    }
    static void onStream(pa_stream *, void *self) { wake(self); }
    static void onRequest(pa_stream *, std::size_t, void *self) { wake(self); }

    pa_context_state_t contextState() const { return context ? pa_context_get_state(context) : PA_CONTEXT_FAILED; }

    template <class Done>
    bool wait(Clock::time_point deadline, Done done)
    {
        return waitUntil(*loop, context, deadline, done);
    }

    void letGo(pa_stream *stream)
    {
        if (stream)
            leaving.add(stream);
    }

    void dropSpare()
    {
        if (spare)
            letGo(spare->take());
        spare.reset();
    }

    // Makes the spare for the wanted cue, letting go of one made for anything else.
    void makeSpare()
    {
        if (!wanted || contextState() != PA_CONTEXT_READY)
            return;
        if (spare && spare->madeFor(*wanted, level))
            return;
        dropSpare();
        if (pa_stream *stream = newStream(*wanted, true))
            spare.emplace(stream, *wanted, level);
    }

    void drop()
    {
        dropSpare();
        leaving.dropAll();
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
        context = pa_context_new_with_proplist(loop->api(), identity.applicationName.c_str(), props);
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
            open();
            break;
        default:
            // A call made after the server last missed a deadline is still unanswered.
            if (stuck)
                return Link::Stuck;
            break; // still being made: this answer waits for it, within its own deadline
        }
        const bool answered = wait(deadline, [&] {
            const pa_context_state_t s = contextState();
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        });
        if (!answered) {
            stuck = true; // left to connect in the background
            return Link::Stuck;
        }
        if (contextState() == PA_CONTEXT_READY)
            return Link::Ready;
        drop();
        noServerUntil = Clock::now() + kNoServerHold;
        return Link::NoServer;
    }

    // Found in the server's restore entries; the level's default where there is none.
    static void takeLevel(const pa_ext_stream_restore_info *info, EventLevel &found)
    {
        if (info && info->name && std::strcmp(info->name, kEventEntry) == 0)
            // An entry saved with no volume in it leaves the stream at full volume.
            found = {info->volume.channels > 0 ? pa_cvolume_avg(&info->volume) : PA_VOLUME_NORM, info->mute != 0};
    }

    // On a new connection: the first spare is made for the level the server keeps now.
    void readLevelThenMakeSpare()
    {
        level = EventLevel{};
        pa_operation *op = pa_ext_stream_restore_read(
            context,
            [](pa_context *c, const pa_ext_stream_restore_info *info, int eol, void *self) {
                auto *impl = static_cast<Impl *>(self);
                if (impl->context != c)
                    return;
                if (!eol)
                    takeLevel(info, impl->level);
                else
                    impl->makeSpare();
            },
            this);
        if (op)
            pa_operation_unref(op);
        else
            makeSpare();
    }

    // Reads the event sounds' level again; the caller's deadline bounds the wait.
    bool readLevel(Clock::time_point deadline)
    {
        struct Read { Impl *self; bool done = false; EventLevel found; } read{this, false, {}};
        pa_operation *op = pa_ext_stream_restore_read(
            context,
            [](pa_context *, const pa_ext_stream_restore_info *info, int eol, void *r) {
                auto *read = static_cast<Read *>(r);
                if (eol) {
                    read->done = true;
                    wake(read->self);
                } else {
                    takeLevel(info, read->found);
                }
            },
            &read);
        if (!op)
            return true;
        const bool answered = wait(deadline, [&] { return read.done; });
        pa_operation_cancel(op);
        pa_operation_unref(op);
        if (answered)
            level = read.found;
        return answered;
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
        // The stream starts at the event sounds' level itself: a session manager that
        // applies the restore entry only once the stream is made (WirePlumber, when it is
        // slow to get to it) would otherwise let the cue's first blocks out at full volume.
        // Relative, as the entry is: with flat volumes it must not raise the sink's own.
        pa_cvolume volume;
        pa_cvolume_set(&volume, spec.channels, level.volume);
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_RELATIVE_VOLUME
                                             | (corked ? PA_STREAM_START_CORKED : 0)
                                             | (level.muted ? PA_STREAM_START_MUTED : PA_STREAM_START_UNMUTED));
        if (pa_stream_connect_playback(stream, nullptr, &attr, flags, &volume, nullptr) < 0) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_unref(stream);
            return nullptr;
        }
        return stream;
    }

    // The spare if it was made for this cue at the event sounds' level now; else a new stream.
    pa_stream *streamFor(const Shape &shape, bool &corked)
    {
        if (spare && spare->madeFor(shape, level) && spare->good()) {
            corked = true;
            pa_stream *stream = spare->take();
            spare.reset();
            return stream;
        }
        dropSpare();
        corked = false;
        return newStream(shape, false);
    }

    // The server missed a deadline. The connection is let go with every stream of it,
    // which withdraws the cue as soon as the server comes back, and a new one is started,
    // so that the next answer finds out at once whether the server answers again. No
    // stream is withdrawn on its own first: PipeWire's pulse server, woken, then plays on
    // longer from what that stream holds than when the connection goes. (A cue not yet
    // sent can't sound late: each answer hears from the server before it sends one.)
    void abandon(pa_stream *stream)
    {
        if (stream)
            Leaving::forget(stream);
        if (spare)
            Leaving::forget(spare->take());
        spare.reset();
        leaving.dropAll();
        open();
        stuck = true;
    }

    Result play(const Pcm &pcm)
    {
        const Clock::time_point deadline = Clock::now() + pcm.length() + margin;
        switch (link(deadline)) {
        case Link::NoServer: return Result::NoServer;
        case Link::Stuck: return Result::NotHeard;
        case Link::Ready: break;
        }
        // The event sounds' level is read on every answer (PipeWire tells no one when it
        // changes), and the answer thereby hears from the server before it sends any of
        // the cue: a server that has stopped gets none of it to play late.
        if (!readLevel(deadline)) {
            abandon(nullptr);
            return Result::NotHeard;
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

        Playback playback(*loop, stream, corked, pcm);
        if (!wait(deadline, [&] { return playback.advance(); })) {
            abandon(stream);
            return Result::NotHeard;
        }
        letGo(stream);
        if (playback.failed())
            return Result::NotHeard;
        // The cue can't have been heard before its length has passed, nor before the sink
        // has played out what it held when it took the last sample.
        const Clock::time_point heard = std::min(deadline, std::max(playback.started() + pcm.length(), playback.heardBy()));
        loop->unlock();
        std::this_thread::sleep_until(heard);
        loop->lock(); // where it can't be had, the player leaves this loop behind
        return Result::Heard;
    }
};

PulsePlayer::PulsePlayer(StreamIdentity identity, std::chrono::milliseconds margin)
    : impl_(std::make_unique<Impl>())
{
    impl_->identity = std::move(identity);
    impl_->margin = margin;
}

void PulsePlayer::keep(std::unique_ptr<Impl> impl) noexcept
{
    try {
        static auto *kept = new std::vector<std::unique_ptr<Impl>>();
        kept->push_back(std::move(impl));
    } catch (...) {
        static_cast<void>(impl.release());
    }
}

PulsePlayer::~PulsePlayer()
{
    if (!impl_->loop)
        return;
    if (const PulseLoop::Held held{*impl_->loop})
        impl_->drop();
    if (impl_->loop->stuck())
        keep(std::move(impl_));
}

void PulsePlayer::leaveIfStuck() noexcept
{
    try {
        if (!impl_->loop || !impl_->loop->stuck())
            return;
        auto fresh = std::make_unique<Impl>();
        fresh->identity = impl_->identity;
        fresh->margin = impl_->margin;
        keep(std::exchange(impl_, std::move(fresh)));
    } catch (...) {
    }
}

bool PulsePlayer::startLoop() noexcept
{
    try {
        if (!impl_->loop)
            impl_->loop = std::make_unique<PulseLoop>();
    } catch (...) {
        return false;
    }
    return impl_->loop->started();
}

void PulsePlayer::prepare(const Pcm &pcm) noexcept
{
    try {
        if (pcm.frames() == 0)
            return;
        for (int tries = 0; tries < 2 && startLoop(); ++tries) {
            if (const PulseLoop::Held held{*impl_->loop}) {
                impl_->wanted = shapeOf(pcm);
                // Connecting, then making the spare, happen on the loop's thread.
                if (!PA_CONTEXT_IS_GOOD(impl_->contextState()))
                    impl_->open();
                else
                    impl_->makeSpare();
                break;
            }
            leaveIfStuck();
        }
    } catch (...) {
    }
    leaveIfStuck();
}

PulsePlayer::Result PulsePlayer::play(const Pcm &pcm) noexcept
{
    Result result = Result::NotHeard;
    try {
        if (pcm.frames() == 0)
            return Result::NotHeard;
        // A loop found stuck before the answer has done anything is left at once, and the
        // answer made on a loop of its own; one that gets stuck later costs this answer.
        for (int tries = 0; tries < 2; ++tries) {
            if (!startLoop())
                return Result::NoServer;
            if (const PulseLoop::Held held{*impl_->loop}) {
                result = impl_->play(pcm);
                break;
            }
            leaveIfStuck();
        }
    } catch (...) {
    }
    leaveIfStuck();
    return result;
}
