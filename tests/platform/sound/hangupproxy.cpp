#include "hangupproxy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

int connectTo(const std::filesystem::path &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Reads what is there, with any descriptors sent along; passes both on. Returns the bytes
// read (0 at the end) and how many descriptors came with them.
ssize_t pass(int from, int to, std::vector<std::uint8_t> &sent, int &fds)
{
    std::uint8_t data[65536];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 16)];
    iovec iov{data, sizeof data};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(from, &msg, MSG_CMSG_CLOEXEC);
    fds = 0;
    if (got <= 0)
        return got;
    std::vector<int> received;
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
            for (std::size_t i = 0; i < (c->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                received.push_back(fd);
            }
    msghdr out{};
    iovec outIov{data, std::size_t(got)};
    out.msg_iov = &outIov;
    out.msg_iovlen = 1;
    alignas(cmsghdr) char outControl[CMSG_SPACE(sizeof(int) * 16)];
    if (!received.empty()) {
        out.msg_control = outControl;
        out.msg_controllen = CMSG_SPACE(sizeof(int) * received.size());
        cmsghdr *c = CMSG_FIRSTHDR(&out);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * received.size());
        std::memcpy(CMSG_DATA(c), received.data(), sizeof(int) * received.size());
    }
    const ssize_t put = ::sendmsg(to, &out, MSG_NOSIGNAL);
    for (int fd : received)
        ::close(fd);
    fds = int(received.size());
    sent.insert(sent.end(), data, data + got);
    return put == got ? got : -1;
}

// Packets the server has sent in full: each is a frame of a 20-byte descriptor, whose
// first word is the length that follows, then that many bytes.
int wholeFrames(const std::vector<std::uint8_t> &sent)
{
    int frames = 0;
    for (std::size_t at = 0; at + 20 <= sent.size(); ++frames) {
        std::uint32_t length;
        std::memcpy(&length, sent.data() + at, sizeof length);
        at += 20 + ntohl(length);
        if (at > sent.size())
            break;
    }
    return frames;
}

} // namespace

HangUpProxy::HangUpProxy(std::filesystem::path listenOn, std::filesystem::path server) : server_(std::move(server))
{
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, listenOn.c_str(), sizeof addr.sun_path - 1);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::listen(listener_, 16) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        if (listener_ >= 0)
            ::close(listener_);
        listener_ = -1;
        return;
    }
    thread_ = std::thread([this] { run(); });
}

HangUpProxy::~HangUpProxy()
{
    if (thread_.joinable()) {
        [[maybe_unused]] const ssize_t woken = ::write(wake_[1], "x", 1);
        thread_.join();
    }
    for (int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

void HangUpProxy::run()
{
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[1].revents)
            return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            serve(client);
    }
}

void HangUpProxy::serve(int client)
{
    const int server = connectTo(server_);
    std::vector<std::uint8_t> fromServer, fromClient;
    bool cut = server < 0;
    bool sharedMemory = false; // the server has sent a memory pool: a ring buffer follows
    while (!cut) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 3, 10000) <= 0 || fds[2].revents)
            break;
        int passedFds = 0;
        if (fds[0].revents && pass(client, server, fromClient, passedFds) <= 0)
            break;
        if (fds[1].revents) {
            if (pass(server, client, fromServer, passedFds) <= 0)
                break;
            // The ring buffer comes with two descriptors, after the memory pool with one.
            // Without shared memory, the server's answers to the client's authentication
            // and name are its first two packets, where a ring buffer would come next.
            sharedMemory = sharedMemory || passedFds > 0;
            cut = passedFds >= 2 || (!sharedMemory && wholeFrames(fromServer) >= 2);
        }
    }
    if (cut)
        ++hungUp_;
    ::close(client);
    if (server >= 0)
        ::close(server);
}
