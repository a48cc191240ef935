// The link's byte pipe on Linux: a serial port (termios, raw, with the
// driver-style time-outs done by poll) or a TCP client socket. All operating
// system calls of the link live here.
#include "VovConnection.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "VovInterface.h"
#include "VovLink.h"
#include "VovPlatform.h"
#include "VovTrace.h"
#include "VovUtil.h"

static const char kSourceFile[] = "Common/Src/VovConnection";

namespace {

constexpr uint32_t kTcpMinWaitMs = 3000;       // a TCP read or write waits at least this
constexpr uint32_t kDefaultConnectMs = 3000;
constexpr int kConnectFailPauseMs = 1000;
constexpr int kConnectedPauseMs = 100;
constexpr uint32_t kFlushReadMs = 100;
constexpr uint32_t kMomentMs = 5;              // most answers come within it
constexpr int kFlushReadsMax = 24;             // a line that never goes quiet cannot hold us
constexpr size_t kWindowsNameRoom = 40;        // a port name in its Windows form, terminated
// Keep-alive: first probe after 1 s of silence, then one a second; two lost
// probes end the connection (about the 3 s of the Windows settings, whose
// 200 ms interval Linux cannot express).
constexpr int kKeepIdleSec = 1;
constexpr int kKeepIntervalSec = 1;
constexpr int kKeepCount = 2;

uint32_t Saturate(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v); }

struct ErrnoCode {
    int err;
    int32_t wsa;
};
const ErrnoCode kWinsockCodes[] = {
    {EINTR, 10004},        {EBADF, 10038},           {EACCES, 10013},
    {EFAULT, 10014},       {EINVAL, 10022},          {EMFILE, 10024},
    {EAGAIN, 10035},       {EINPROGRESS, 10036},     {EALREADY, 10037},
    {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042},     {EPROTONOSUPPORT, 10043},
    {EOPNOTSUPP, 10045},   {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},       {ENETUNREACH, 10051},
    {ENETRESET, 10052},    {ECONNABORTED, 10053},    {ECONNRESET, 10054},
    {EPIPE, 10054},        {ENOBUFS, 10055},         {EISCONN, 10056},
    {ENOTCONN, kWsaNotConnected}, {ETIMEDOUT, kWsaTimedOut}, {ECONNREFUSED, 10061},
    {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065},
};

struct BaudRow {
    uint32_t baud;
    speed_t speed;
};
const BaudRow kBaudRates[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400},
    {460800, B460800}, {921600, B921600},
};

// Character size, parity and stop bits by the codes of the settings (those
// of a Win32 DCB).
const tcflag_t kByteSizes[] = {CS5, CS6, CS7, CS8};   // ByteSize 5..8
const tcflag_t kParities[] = {
    0,                          // 0 none
    PARENB | PARODD,            // 1 odd
    PARENB,                     // 2 even
    PARENB | PARODD | CMSPAR,   // 3 mark
    PARENB | CMSPAR,            // 4 space
};
const tcflag_t kStopBits[] = {0, CSTOPB, CSTOPB};   // 1, 1.5 (nearest: 2), 2

bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        char c = *text;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != *prefix) return false;
    }
    return true;
}

}  // namespace

// Holds the descriptor for one operation.
class CVovConnection::Use {
public:
    explicit Use(CVovConnection* c) : c_(c) { fd_ = c->Acquire(&isSocket_, &wake_); }
    ~Use() {
        if (fd_ >= 0) c_->Release();
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    explicit operator bool() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int wake() const { return wake_; }
    bool isSocket() const { return isSocket_; }

private:
    CVovConnection* c_;
    int fd_ = -1;
    int wake_ = -1;
    bool isSocket_ = false;
};

CVovConnection::CVovConnection(CVovInterface* owner) : owner_(owner) {}

uint32_t CVovConnection::ElapsedSince(uint32_t start) { return vovplat::TickCountMs() - start; }

uint32_t CVovConnection::TcpReadWaitMs(uint32_t timeout) {
    return timeout > kTcpMinWaitMs ? timeout : kTcpMinWaitMs;
}

CVovConnection::~CVovConnection() {
    Close();
    DropAhead();
    std::lock_guard<std::mutex> hold(fdLock_);
    if (wake_ >= 0) close(wake_);
    wake_ = -1;
}

int32_t CVovConnection::WinsockCode(int err) {
    for (const ErrnoCode& row : kWinsockCodes) {
        if (row.err == err) return row.wsa;
    }
    return err;
}

bool CVovConnection::SerialDevicePath(const char* name, char* path, size_t size) {
    if (!name || !path || size == 0) return false;
    path[0] = '\0';
    if (name[0] == '/') {
        size_t n = strnlen(name, size);
        if (n >= size) return false;
        memcpy(path, name, n + 1);
        return true;
    }
    if (strnlen(name, kWindowsNameRoom) >= kWindowsNameRoom) return false;
    const char* p = name;
    if (strncmp(p, "\\\\.\\", 4) == 0) p += 4;
    if (!StartsWithNoCase(p, "COM")) return false;
    p += 3;
    unsigned number = 0;
    if (*p < '1' || *p > '9') return false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        number = number * 10 + static_cast<unsigned>(*p - '0');
        if (number > 256) return false;
    }
    if (*p != '\0') return false;
    int n = snprintf(path, size, "/dev/ttyS%u", number - 1);
    return n > 0 && static_cast<size_t>(n) < size;
}

bool CVovConnection::ComPortPresent(int number) {
    if (number < 1) return false;
    char path[64];
    snprintf(path, sizeof path, "/sys/class/tty/ttyS%d/type", number - 1);
    FILE* f = fopen(path, "re");
    if (!f) return false;
    int type = 0;
    bool ok = fscanf(f, "%d", &type) == 1;
    fclose(f);
    return ok && type != 0;   // 0: no UART behind the name
}

int CVovConnection::Acquire(bool* isSocket, int* wakeFd) {
    std::lock_guard<std::mutex> hold(fdLock_);
    if (closing_) return -1;
    int fd = socket_ >= 0 ? socket_ : serial_;
    if (fd < 0) return -1;
    *isSocket = socket_ >= 0;
    *wakeFd = wake_;
    ++users_;
    return fd;
}

void CVovConnection::Release() {
    int sock = -1, serial = -1, wake = -1;
    {
        std::lock_guard<std::mutex> hold(fdLock_);
        if (--users_ == 0 && closing_) TakeDescriptors(&sock, &serial, &wake);
    }
    CloseDescriptors(sock, serial, wake);
}

void CVovConnection::TakeDescriptors(int* sock, int* serial, int* wake) {
    *sock = socket_;
    *serial = serial_;
    // The wake-up stays for the next open; a wake-up written for this close
    // is taken back, or the next wait would end at once.
    *wake = -1;
    if (closing_ && wake_ >= 0) {
        uint64_t count;
        ssize_t r = read(wake_, &count, sizeof count);
        (void)r;
    }
    socket_ = serial_ = -1;
    closing_ = false;
}

void CVovConnection::Publish(int fd, bool isSocket) {
    DropAhead();   // nothing of an earlier line is read on this one
    std::lock_guard<std::mutex> hold(fdLock_);
    if (wake_ < 0) wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (isSocket)
        socket_ = fd;
    else
        serial_ = fd;
}

void CVovConnection::CloseDescriptors(int sock, int serial, int wake) {
    if (serial >= 0) {
        ioctl(serial, TIOCNXCL);
        close(serial);
        VOV_TRACE(owner_, COMM, "Serial Port Closed.");
    }
    if (sock >= 0) {
        close(sock);
        VOV_TRACE(owner_, COMM, "Socket Closed.");
    }
    if (wake >= 0) close(wake);
}

void CVovConnection::Close() {
    int sock = -1, serial = -1, wake = -1;
    {
        std::lock_guard<std::mutex> hold(fdLock_);
        if (users_ > 0) {
            // Another thread is inside an operation: wake it; the descriptors
            // go when it lets them go.
            if (!closing_) {
                closing_ = true;
                if (wake_ >= 0) {
                    uint64_t one = 1;
                    ssize_t w = write(wake_, &one, sizeof one);
                    (void)w;
                }
                if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
            }
            return;
        }
        TakeDescriptors(&sock, &serial, &wake);
    }
    CloseDescriptors(sock, serial, wake);
}

bool CVovConnection::IsOpen() const {
    std::lock_guard<std::mutex> hold(fdLock_);
    return !closing_ && (socket_ >= 0 || serial_ >= 0);
}

bool CVovConnection::Closing() const {
    std::lock_guard<std::mutex> hold(fdLock_);
    return closing_;
}

bool CVovConnection::IsSocketOpen() const {
    std::lock_guard<std::mutex> hold(fdLock_);
    return !closing_ && socket_ >= 0;
}

CVovConnection::Wait CVovConnection::WaitFor(int fd, short events, int wakeFd, uint32_t ms,
                                             short* revents, bool answerDue) {
    // Timed to the microsecond from here: what is done before the poll (the
    // trace's lines) counts within the wait rather than lengthen it.
    const int64_t start = vovplat::MonotonicUs();
    const int64_t end = start + static_cast<int64_t>(ms) * 1000;
    const int64_t moment = start + static_cast<int64_t>(kMomentMs) * 1000;
    if (revents) *revents = 0;
    // The trace's held lines go out before the thread waits; for an answer
    // just asked for, once the wait has lasted a moment: most answers come
    // within it, and a write to the log just after the request would hold up
    // the system's delivery of it.
    bool handedOver = ms == 0;
    if (!handedOver && !answerDue) {
        vovplat::BeforeBlocking();
        handedOver = true;
    }
    for (;;) {
        int64_t now = vovplat::MonotonicUs();
        if (!handedOver && now >= moment) {
            vovplat::BeforeBlocking();
            handedOver = true;
            now = vovplat::MonotonicUs();
        }
        int64_t until = handedOver ? end : std::min(end, moment);
        int64_t left = until > now ? until - now : 0;
        struct timespec timeout = {static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
        struct pollfd p[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        int r = ppoll(p, wakeFd >= 0 ? 2 : 1, &timeout, nullptr);
        if (r < 0) {
            if (errno == EINTR) continue;
            return Wait::Failed;
        }
        if (wakeFd >= 0 && p[1].revents) return Wait::Woken;
        if (p[0].revents) {
            if (revents) *revents = p[0].revents;
            return Wait::Ready;
        }
        if (handedOver && vovplat::MonotonicUs() >= end) return Wait::TimedOut;
    }
}

bool CVovConnection::Open(uint32_t connectTimeoutMs) {
    settings_ = GetInterfaceSettingsSnapshot(owner_);
    if (settings_.IsTcpConnection) {
        if (IsSocketOpen()) return true;
        char ip[sizeof settings_.IP + 1] = {};
        memcpy(ip, settings_.IP, strnlen(settings_.IP, sizeof settings_.IP));
        VOV_TRACE(owner_, COMM, "TCP Connection : %s:%d", ip, static_cast<int>(settings_.Port));
        for (unsigned attempt = 0; attempt < settings_.IpRetryCount; ++attempt) {
            if (CreateSocket() &&
                Connect(ip, static_cast<uint16_t>(settings_.Port & 0xFFFF), connectTimeoutMs)) {
                vovplat::SleepMs(kConnectedPauseMs);
                return true;
            }
        }
        return false;
    }
    if (IsOpen()) return true;
    char port[sizeof settings_.PortName + 1] = {};
    memcpy(port, settings_.PortName, strnlen(settings_.PortName, sizeof settings_.PortName));
    VOV_TRACE(owner_, COMM,
              "Serial Connection : Port:%s, BaudRate:%d, Size:%d, fParity:%d, Parity:%d, StopBit:%d",
              port, static_cast<int>(settings_.BaudRate), static_cast<int>(settings_.ByteSize),
              static_cast<int>(settings_.fParity), static_cast<int>(settings_.Parity),
              static_cast<int>(settings_.StopBit));
    if (!OpenSerialPort(port)) return false;
    bool ok = SetSerialState(settings_.BaudRate, static_cast<uint8_t>(settings_.ByteSize),
                             static_cast<uint16_t>(settings_.fParity),
                             static_cast<uint8_t>(settings_.Parity),
                             static_cast<uint8_t>(settings_.StopBit));
    // The state just set left the line handing over each byte, which is
    // all the time-outs ask of it: they are only kept. A line the state
    // could not set is closed, and the time-outs fail on it as before.
    if (ok)
        StoreSerialTimeouts(2, 2, 0, 2, 2);
    else
        SetSerialTimeouts(2, 2, 0, 2, 2);
    return ok;
}

bool CVovConnection::OpenSerialPort(const char* name) {
    char path[sizeof settings_.PortName + 1];
    struct termios opened;
    static_assert(sizeof opened <= sizeof openedState_, "room for the line's settings");
    int err = ENOENT;
    int fd = -1;
    if (SerialDevicePath(name, path, sizeof path)) {
        // No O_CREAT: a name can only ever reach an existing file, and one
        // that is not a terminal is refused before anything is written.
        fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // The terminal check reads the line's settings, which the state
        // set next starts from.
        if (fd < 0) {
            err = errno;
        } else if (tcgetattr(fd, &opened) != 0) {
            err = ENOTTY;
        } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            err = EBUSY;   // another user of this process or machine has it
        } else {
            ioctl(fd, TIOCEXCL);
            err = 0;
        }
        if (err != 0 && fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        VOV_TRACE(owner_, COMM, "Serial Port Not Opened!");
        VOV_TRACE(owner_, COMM, "GetLastError=%d", err);
        return false;
    }
    memcpy(openedState_, &opened, sizeof opened);
    haveOpenedState_ = true;
    Publish(fd, false);
    VOV_TRACE(owner_, COMM, "Serial Port Opened.");
    Flush();
    return true;
}

bool CVovConnection::SetSerialState(uint32_t baudRate, uint8_t byteSize, uint16_t fParity,
                                    uint8_t parity, uint8_t stopBits) {
    int err = 0;
    {
        Use use(this);
        if (!use || use.isSocket()) return false;
        struct termios t;
        if (haveOpenedState_) {
            memcpy(&t, openedState_, sizeof t);   // read by this open, unchanged since
        } else if (tcgetattr(use.fd(), &t) != 0) {
            VOV_TRACE(owner_, COMM, "Serial Port Configuration Error!!! GetLastError = %d", errno);
            memset(&t, 0, sizeof t);
        }
        haveOpenedState_ = false;
        cfmakeraw(&t);
        speed_t speed = 0;
        bool known = false;
        for (const BaudRow& row : kBaudRates) {
            if (row.baud == baudRate) {
                speed = row.speed;
                known = true;
            }
        }
        if (!known || byteSize < 5 || byteSize > 8 || parity > 4 || stopBits > 2) {
            err = EINVAL;
        } else {
            cfsetispeed(&t, speed);
            cfsetospeed(&t, speed);
            t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
            t.c_cflag |= kByteSizes[byteSize - 5] | kParities[parity] | kStopBits[stopBits] |
                         CLOCAL | CREAD;
            t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
            if (fParity & 1) t.c_iflag |= INPCK;
            // One byte satisfies a read; poll does the waiting.
            t.c_cc[VMIN] = 1;
            t.c_cc[VTIME] = 0;
            if (tcsetattr(use.fd(), TCSANOW, &t) != 0) {
                err = errno;
            } else {
                // DTR and RTS off (no hardware handshake); a pseudo-terminal
                // has no modem lines, which is fine.
                int lines = TIOCM_DTR | TIOCM_RTS;
                ioctl(use.fd(), TIOCMBIC, &lines);
            }
        }
    }
    if (err != 0) {
        VOV_TRACE(owner_, COMM, "Serial Port Configuration Error!!! GetLastError = %d", err);
        Close();
        return false;
    }
    return true;
}

bool CVovConnection::SetSerialTimeouts(uint32_t readTotalConstant, uint32_t readInterval,
                                       uint32_t readTotalMultiplier, uint32_t writeTotalMultiplier,
                                       uint32_t writeTotalConstant) {
    // poll does the waiting; the line itself must hand over each byte as it
    // comes (one byte satisfies a read, no timer of its own).
    bool ok = false;
    {
        Use use(this);
        struct termios t;
        if (use && !use.isSocket() && tcgetattr(use.fd(), &t) == 0) {
            ok = t.c_cc[VMIN] == 1 && t.c_cc[VTIME] == 0;
            if (!ok) {
                t.c_cc[VMIN] = 1;
                t.c_cc[VTIME] = 0;
                ok = tcsetattr(use.fd(), TCSANOW, &t) == 0;
            }
        }
    }
    if (!ok) {
        VOV_TRACE(owner_, COMM, "Serial port : SetCommTimeouts failed!");
        return false;
    }
    StoreSerialTimeouts(readTotalConstant, readInterval, readTotalMultiplier, writeTotalMultiplier,
                        writeTotalConstant);
    return true;
}

void CVovConnection::StoreSerialTimeouts(uint32_t readTotalConstant, uint32_t readInterval,
                                         uint32_t readTotalMultiplier, uint32_t writeTotalMultiplier,
                                         uint32_t writeTotalConstant) {
    readTotalConstant_ = readTotalConstant;
    readInterval_ = readInterval;
    readTotalMultiplier_ = readTotalMultiplier;
    writeTotalMultiplier_ = writeTotalMultiplier;
    writeTotalConstant_ = writeTotalConstant;
}

bool CVovConnection::CreateSocket() {
    if (IsSocketOpen()) Close();
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        VOV_TRACE(owner_, COMM, "Socket can not opened. GetLastError = %d", WinsockCode(errno));
        return false;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Publish(fd, true);
    VOV_TRACE(owner_, COMM, "Socket Opened.");
    return true;
}

bool CVovConnection::Connect(const char* ip, uint16_t port, uint32_t timeoutMs) {
    char text[25];
    CopyStringBounded(text, ip ? ip : "", sizeof text);
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, text, &addr.sin_addr) != 1) {
        VOV_TRACE(owner_, COMM, "WSA Connect. Ge\xE7" "ersiz IP adresi: %s", text);
        Close();
        vovplat::SleepMs(kConnectFailPauseMs);
        return false;
    }
    int err = 0;
    {
        Use use(this);
        if (!use || !use.isSocket()) {
            err = ENOTCONN;
        } else if (connect(use.fd(), reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
            err = errno;
            if (err == EINPROGRESS || err == EINTR) {
                short revents = 0;
                Wait w = WaitFor(use.fd(), POLLOUT, use.wake(),
                                 timeoutMs ? timeoutMs : kDefaultConnectMs, &revents);
                if (w == Wait::TimedOut) {
                    err = ETIMEDOUT;
                } else if (w != Wait::Ready) {
                    err = ECONNABORTED;
                } else if (revents & (POLLERR | POLLHUP)) {
                    // Only a failed connect needs its error read.
                    socklen_t len = sizeof err;
                    if (getsockopt(use.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
                    if (err == 0) err = ECONNREFUSED;
                } else {
                    err = 0;
                }
            }
        }
        if (err == 0 && settings_.IsTcpKeepAlive) {
            int on = 1, idle = kKeepIdleSec, interval = kKeepIntervalSec, count = kKeepCount;
            setsockopt(use.fd(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
            setsockopt(use.fd(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
            setsockopt(use.fd(), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
            setsockopt(use.fd(), IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
        }
    }
    if (err != 0) {
        VOV_TRACE(owner_, COMM, "WSA Connect. WSAGetLastError = %d, WsaError = %d", WinsockCode(err), -1);
        Close();
        vovplat::SleepMs(kConnectFailPauseMs);
        return false;
    }
    VOV_TRACE(owner_, COMM, "Socket Connected");
    return true;
}

void CVovConnection::Flush() {
    {
        Use use(this);
        if (!use || use.isSocket()) return;
        VOV_TRACE(owner_, COMM, "************ FLUSH ************");
        tcflush(use.fd(), TCIOFLUSH);
        DropAhead();
        awaitingAnswer_ = true;
        requestSent_ = false;
    }
    uint8_t local[1024];
    for (int i = 0; i < kFlushReadsMax; ++i) {
        int32_t n = Receive(local, sizeof local, kFlushReadMs);
        if (n <= 0) break;
        TraceLinkBytes(owner_, kSourceFile, __LINE__, "FLUSH", LinkView::SerialFrame, local,
                       static_cast<size_t>(n));
    }
}

int32_t CVovConnection::Send(const uint8_t* data, int32_t n) {
    Use use(this);
    if (n > 0 && data)
        TraceLinkBytes(owner_, kSourceFile, __LINE__, "Sending ",
                       use && use.isSocket() ? LinkView::TcpFrame : LinkView::SerialFrame, data,
                       static_cast<size_t>(n));
    if (!use) return -1;
    if (n <= 0 || !data) return 0;
    return use.isSocket() ? SendSocket(use.fd(), use.wake(), data, n)
                          : SendSerial(use.fd(), use.wake(), data, n);
}

int32_t CVovConnection::SendSerial(int fd, int wakeFd, const uint8_t* data, int32_t n) {
    // The port's write time-out: so many ms per byte plus a constant.
    uint32_t budget = Saturate(uint64_t(writeTotalMultiplier_) * uint32_t(n) + writeTotalConstant_);
    uint32_t start = vovplat::TickCountMs();
    int32_t sent = 0;
    while (sent < n) {
        ssize_t w = write(fd, data + sent, static_cast<size_t>(n - sent));
        if (w > 0) {
            sent += static_cast<int32_t>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR) {
            VOV_TRACE(owner_, COMM, "Serial port : Send Error!! GetLastError = ");
            return -1;
        }
        uint32_t elapsed = ElapsedSince(start);
        if (elapsed >= budget) break;
        Wait r = WaitFor(fd, POLLOUT, wakeFd, budget - elapsed, nullptr);
        if (r == Wait::Woken || r == Wait::Failed) {
            VOV_TRACE(owner_, COMM, "Serial port : Send Error!! GetLastError = ");
            return -1;
        }
        if (r == Wait::TimedOut) break;
    }
    if (sent > 0) awaitingAnswer_ = requestSent_ = true;
    return sent;
}

int32_t CVovConnection::SendSocket(int fd, int wakeFd, const uint8_t* data, int32_t n) {
    uint32_t budget = Saturate(uint64_t(kTcpMinWaitMs) + 2ull * uint32_t(n));
    uint32_t start = vovplat::TickCountMs();
    int32_t sent = 0;
    int32_t code = kWsaTimedOut;
    while (sent < n) {
        // MSG_NOSIGNAL: a peer that has gone must not raise SIGPIPE in the host.
        ssize_t w = send(fd, data + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            sent += static_cast<int32_t>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR) {
            VOV_TRACE(owner_, COMM, "Socket : Send Error!!  WSAGetLastError = %d", WinsockCode(errno));
            return -1;
        }
        uint32_t elapsed = ElapsedSince(start);
        if (elapsed >= budget) break;
        Wait r = WaitFor(fd, POLLOUT, wakeFd, budget - elapsed, nullptr);
        if (r == Wait::Woken) {
            code = kWsaNotConnected;
            sent = 0;
            break;
        }
        if (r == Wait::Failed) {
            code = WinsockCode(errno);
            sent = 0;
            break;
        }
        if (r == Wait::TimedOut) break;
    }
    if (sent == 0) {
        VOV_TRACE(owner_, COMM, "Socket : Send Error!!  WSAGetLastError = %d", code);
        return -1;
    }
    awaitingAnswer_ = requestSent_ = true;
    return sent;
}

int32_t CVovConnection::Receive(uint8_t* buf, uint32_t n, uint32_t timeout, int32_t* socketError,
                                bool traceData, uint32_t limitMs) {
    if (socketError) *socketError = 0;
    VOV_TRACE(owner_, COMM, "Receive Waiting : Len = %d (TO=%d)", static_cast<int>(n),
              static_cast<int>(timeout));
    int32_t got;
    bool isSocket;
    {
        Use use(this);
        if (!use || !buf) return -1;
        isSocket = use.isSocket();
        if (isSocket) {
            uint32_t wait = TcpReadWaitMs(timeout);
            got = ReceiveSocket(use.fd(), use.wake(), buf, n, wait < limitMs ? wait : limitMs,
                                socketError);
        } else {
            // The line was made raw by the open: a read only sets its time-outs.
            StoreSerialTimeouts(timeout, Saturate(3ull * settings_.InterCharacterTimeOut), 0, 2, 2);
            got = ReceiveSerial(use.fd(), use.wake(), buf, n, limitMs);
        }
    }
    if (got >= 0 && traceData)
        TraceLinkBytes(owner_, kSourceFile, __LINE__, "Reading :",
                       isSocket ? LinkView::TcpFrame : LinkView::SerialFrame, buf,
                       static_cast<size_t>(got));
    return got;
}

uint32_t CVovConnection::TakeAhead(uint8_t* buf, uint32_t n) {
    uint32_t have = aheadEnd_ - aheadAt_;
    if (have == 0) return 0;
    uint32_t take = have < n ? have : n;
    memcpy(buf, ahead_ + aheadAt_, take);
    aheadAt_ += take;
    if (aheadAt_ == aheadEnd_) DropAhead();
    return take;
}

ssize_t CVovConnection::ReadSome(int fd, bool isSocket, uint8_t* buf, uint32_t n) {
    if (n >= kAheadSize) return isSocket ? recv(fd, buf, n, MSG_DONTWAIT) : read(fd, buf, n);
    // A short read takes whatever has come, for the reads after it.
    ssize_t r = isSocket ? recv(fd, ahead_, kAheadSize, MSG_DONTWAIT) : read(fd, ahead_, kAheadSize);
    if (r <= 0) return r;
    aheadAt_ = 0;
    aheadEnd_ = static_cast<uint32_t>(r);
    return static_cast<ssize_t>(TakeAhead(buf, n));
}

void CVovConnection::DropAhead() {
    // An answer may hold what must not stay in memory.
    if (aheadEnd_) explicit_bzero(ahead_, aheadEnd_);
    aheadAt_ = aheadEnd_ = 0;
}

int32_t CVovConnection::ReceiveSerial(int fd, int wakeFd, uint8_t* buf, uint32_t n, uint32_t limitMs) {
    uint32_t total = Saturate(uint64_t(readTotalMultiplier_) * n + readTotalConstant_);
    if (limitMs < total) total = limitMs;
    uint32_t gap = readInterval_;
    uint32_t start = vovplat::TickCountMs();
    uint32_t last = start;
    // What was read ahead has come already: no wait before it.
    uint32_t got = TakeAhead(buf, n);
    if (got > 0) awaitingAnswer_ = false;
    if (got == n) return static_cast<int32_t>(got);
    bool readyBefore = false;
    // Right after a write or a flush nothing can be waiting yet: wait before
    // the first read rather than find the line empty.
    if (awaitingAnswer_) {
        awaitingAnswer_ = false;
        short revents = 0;
        Wait w = total ? WaitFor(fd, POLLIN, wakeFd, total, &revents, requestSent_) : Wait::TimedOut;
        if (w == Wait::Woken || w == Wait::Failed || (w == Wait::Ready && !(revents & POLLIN))) {
            VOV_TRACE(owner_, COMM, "Serial port : Receive Error!! GetLastError = %d", EIO);
            return -1;
        }
        // The whole time went by with the line quiet: nothing came.
        if (w == Wait::TimedOut && total) return 0;
    }
    while (got < n) {
        ssize_t r = ReadSome(fd, false, buf + got, n - got);
        if (r > 0) {
            got += static_cast<uint32_t>(r);
            last = vovplat::TickCountMs();
            readyBefore = false;
            continue;
        }
        if (r < 0 && errno != EAGAIN && errno != EINTR) {
            VOV_TRACE(owner_, COMM, "Serial port : Receive Error!! GetLastError = %d", errno);
            return -1;
        }
        if (readyBefore) {
            // Readable but nothing to read: the line has hung up.
            VOV_TRACE(owner_, COMM, "Serial port : Receive Error!! GetLastError = %d", EIO);
            return -1;
        }
        uint32_t now = vovplat::TickCountMs();
        uint32_t elapsed = now - start;
        if (elapsed >= total) break;
        uint32_t wait = total - elapsed;
        if (got > 0 && gap > 0) {
            uint32_t quiet = now - last;
            if (quiet >= gap) break;
            if (gap - quiet < wait) wait = gap - quiet;
        }
        short revents = 0;
        Wait w = WaitFor(fd, POLLIN, wakeFd, wait, &revents);
        if (w == Wait::Woken || w == Wait::Failed ||
            (w == Wait::Ready && !(revents & POLLIN))) {
            VOV_TRACE(owner_, COMM, "Serial port : Receive Error!! GetLastError = %d", EIO);
            return -1;
        }
        readyBefore = w == Wait::Ready;
    }
    return static_cast<int32_t>(got);
}

int32_t CVovConnection::ReceiveSocket(int fd, int wakeFd, uint8_t* buf, uint32_t n,
                                      uint32_t wait, int32_t* socketError) {
    if (n == 0) return 0;
    if (uint32_t had = TakeAhead(buf, n)) {
        awaitingAnswer_ = false;
        return static_cast<int32_t>(had);
    }
    uint32_t start = vovplat::TickCountMs();
    int32_t code = 0;
    // Right after a request the answer cannot be there yet: wait before the
    // first read rather than find it empty. Later reads take what has come.
    if (awaitingAnswer_) {
        awaitingAnswer_ = false;
        Wait w = WaitFor(fd, POLLIN, wakeFd, wait, nullptr, requestSent_);
        if (w == Wait::Woken || w == Wait::Failed) {
            if (socketError) *socketError = w == Wait::Woken ? kWsaNotConnected : WinsockCode(errno);
            return -1;
        }
    }
    for (;;) {
        ssize_t r = ReadSome(fd, true, buf, n);
        if (r > 0) return static_cast<int32_t>(r);
        if (r == 0 && !Closing()) {
            VOV_TRACE(owner_, COMM, "Socket has been terminated...");
            return -1;
        }
        if (r == 0) {
            code = kWsaNotConnected;   // our own shutdown by a Close from another thread
            break;
        }
        if (errno != EAGAIN && errno != EINTR) {
            code = Closing() ? kWsaNotConnected : WinsockCode(errno);
            break;
        }
        uint32_t elapsed = ElapsedSince(start);
        if (elapsed >= wait) {
            code = kWsaTimedOut;
            break;
        }
        Wait w = WaitFor(fd, POLLIN, wakeFd, wait - elapsed, nullptr);
        if (w == Wait::Woken) {
            code = kWsaNotConnected;
            break;
        }
        if (w == Wait::Failed) {
            code = WinsockCode(errno);
            break;
        }
        // Ready or timed out: read (or find the time-out) above.
    }
    if (socketError) *socketError = code;
    return -1;
}

bool CVovConnection::InputArrivesWithin(uint32_t ms) {
    Use use(this);
    if (!use || !use.isSocket()) return false;
    if (aheadAt_ < aheadEnd_) return true;
    uint8_t b;
    if (recv(use.fd(), &b, 1, MSG_PEEK | MSG_DONTWAIT) == 1) return true;
    if (WaitFor(use.fd(), POLLIN, use.wake(), ms, nullptr) != Wait::Ready) return false;
    return recv(use.fd(), &b, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
}
