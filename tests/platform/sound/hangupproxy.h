// A proxy on a socket of its own between a sound client and a private server's socket,
// which passes everything on, file descriptors included, and hangs up on each connection
// at the point where the server hands a new client its shared-memory ring buffer: right
// after the packet that carries it, or, for a client without shared memory, after the
// server's answer to the client's name. Runs on a thread of its own.
#pragma once

#include <atomic>
#include <filesystem>
#include <thread>

class HangUpProxy
{
public:
    HangUpProxy(std::filesystem::path listenOn, std::filesystem::path server);
    ~HangUpProxy();
    HangUpProxy(const HangUpProxy &) = delete;
    HangUpProxy &operator=(const HangUpProxy &) = delete;

    bool listening() const { return listener_ >= 0; }
    int hungUp() const { return hungUp_; } // connections cut so far

private:
    void run();
    void serve(int client);

    std::filesystem::path server_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<int> hungUp_{0};
    std::thread thread_;
};
