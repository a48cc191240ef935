// The floor of the exchange benchmarks: one exchange of the same bytes the
// way the library makes it, with plain system calls and nothing else. Over
// TCP: connect, the 100 ms pause that follows every connect, the frame, the
// answer frame, close. Over a pseudo-terminal: open, the two quiet reads of
// 100 ms of the flushes (the open's and the send's), the frame, the ECR's
// ACK, the answer frame, our ACK, close. RunAgainstFloor times the library
// and the floor in turns and prints both, the library's time beyond the
// floor and the ratio of the two once the prescribed pause is taken out.
#pragma once

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace rawline {

using Bytes = std::vector<uint8_t>;

constexpr int kTcpPauseMs = 100;      // after the connect
constexpr int kSerialPauseMs = 200;   // two flushes that find the line quiet
constexpr double kTargetBeyondUs = 100;

inline uint8_t Lrc(const Bytes& d) {
    uint8_t x = 0;
    for (uint8_t b : d) x ^= b;
    return x;
}

inline Bytes Frame(const Bytes& d, bool serial) {
    Bytes f;
    if (serial) f.push_back(0x02);
    f.push_back(static_cast<uint8_t>(d.size() >> 8));
    f.push_back(static_cast<uint8_t>(d.size()));
    f.insert(f.end(), d.begin(), d.end());
    f.push_back(Lrc(d));
    if (serial) f.push_back(0x03);
    return f;
}

inline bool ReadAll(int fd, uint8_t* p, size_t n, int timeoutMs = 5000) {
    while (n > 0) {
        struct pollfd w = {fd, POLLIN, 0};
        if (poll(&w, 1, timeoutMs) <= 0) return false;
        ssize_t r = read(fd, p, n);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

inline bool WriteAll(int fd, const Bytes& b) {
    return write(fd, b.data(), b.size()) == static_cast<ssize_t>(b.size());
}

// Reads one answer frame after its length field's position (STX read).
inline bool ReadFrameRest(int fd, bool serial) {
    uint8_t len[2];
    if (!ReadAll(fd, len, 2)) return false;
    Bytes rest((size_t(len[0]) << 8 | len[1]) + (serial ? 2 : 1));
    return ReadAll(fd, rest.data(), rest.size());
}

inline int ConnectLoopback(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    struct sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool TcpExchange(uint16_t port, const Bytes& message) {
    int fd = ConnectLoopback(port);
    if (fd < 0) return false;
    usleep(kTcpPauseMs * 1000);
    bool ok = WriteAll(fd, Frame(message, false)) && ReadFrameRest(fd, false);
    close(fd);
    return ok;
}

inline bool PtyExchange(const std::string& path, const Bytes& message) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct termios t;
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    for (int i = 0; i < kSerialPauseMs / 100; ++i) {
        struct pollfd w = {fd, POLLIN, 0};
        poll(&w, 1, 100);
    }
    uint8_t b = 0;
    bool ok = WriteAll(fd, Frame(message, true)) && ReadAll(fd, &b, 1) && b == 0x06 &&
              ReadAll(fd, &b, 1) && b == 0x02 && ReadFrameRest(fd, true) && WriteAll(fd, Bytes{0x06});
    close(fd);
    return ok;
}

inline double ThreadCpuSeconds() {
    struct timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// lib and floor each make one exchange and say whether it worked; after
// lib, prepare (untimed) may take what the floor is to send. The pairs run
// in turns, so that the load of a shared machine falls on both alike; the
// figures are medians over the pairs (beyond_us the median of the pairs'
// differences), which one pair that the machine held up does not move.
template <typename Lib, typename Prepare, typename Floor>
void RunAgainstFloor(benchmark::State& state, int pauseMs, Lib lib, Prepare prepare, Floor floor,
                     double targetBeyondUs = kTargetBeyondUs) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> libMs, floorMs, beyondUs, libCpuUs, floorCpuUs;
    for (auto _ : state) {
        double c0 = ThreadCpuSeconds();
        Clock::time_point t0 = Clock::now();
        bool ok = lib();
        Clock::time_point t1 = Clock::now();
        double c1 = ThreadCpuSeconds();
        prepare();
        double c2 = ThreadCpuSeconds();
        Clock::time_point t2 = Clock::now();
        ok = ok && floor();
        Clock::time_point t3 = Clock::now();
        double c3 = ThreadCpuSeconds();
        if (!ok) {
            state.SkipWithError("exchange failed");
            break;
        }
        double libS = std::chrono::duration<double>(t1 - t0).count();
        double floorS = std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(libS);
        libMs.push_back(libS * 1e3);
        floorMs.push_back(floorS * 1e3);
        beyondUs.push_back((libS - floorS) * 1e6);
        libCpuUs.push_back((c1 - c0) * 1e6);
        floorCpuUs.push_back((c3 - c2) * 1e6);
    }
    if (libMs.empty()) return;
    double libMid = Median(libMs), flo = Median(floorMs);
    state.counters["lib_ms"] = libMid;
    state.counters["floor_ms"] = flo;
    state.counters["pause_ms"] = pauseMs;
    state.counters["beyond_us"] = Median(beyondUs);
    state.counters["target_us"] = targetBeyondUs;
    double floorBeyondPause = flo - pauseMs;
    state.counters["ratio"] = floorBeyondPause > 0 ? (libMid - pauseMs) / floorBeyondPause : 0;
    // The caller's thread's own work, which the load of the machine does not blur.
    state.counters["lib_cpu_us"] = Median(libCpuUs);
    state.counters["floor_cpu_us"] = Median(floorCpuUs);
}

}  // namespace rawline
