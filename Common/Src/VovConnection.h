// Connection to one ECR over a serial port or as a TCP client: open, close,
// flush, write, and read with a time-out. It knows nothing of frames.
//
// One exchange at a time uses it (the owner interface's lock), but Close may
// come from another thread (a removal of the interface): the operation in
// progress keeps its descriptor until it returns, is woken at once, and the
// descriptor is closed when the last operation using it has finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "ZepLinkSettings.h"

class CVovInterface;

// Winsock codes of the socket errors the link branches on.
constexpr int32_t kWsaNotConnected = 10057;   // WSAENOTCONN
constexpr int32_t kWsaTimedOut = 10060;       // WSAETIMEDOUT

class CVovConnection {
public:
    explicit CVovConnection(CVovInterface* owner);
    virtual ~CVovConnection();
    CVovConnection(const CVovConnection&) = delete;
    CVovConnection& operator=(const CVovConnection&) = delete;

    // Takes the interface's settings for this exchange and opens the link
    // (true when it is already or now open). A TCP connect waits at most
    // connectTimeoutMs (0: 3000 ms) per attempt.
    bool Open(uint32_t connectTimeoutMs = 0);
    // Closes the port or socket when open; safe to call at any time and from
    // any thread.
    void Close();
    // Serial only: discards pending input and output.
    void Flush();
    // Bytes written (the whole n unless the write time-out ended first: a
    // serial port's 2 ms per byte plus 2 ms, a socket's 3000 ms plus 2 ms per
    // byte), or -1.
    int32_t Send(const uint8_t* data, int32_t n);
    // Bytes read (0 when nothing came), or -1; *socketError (may be null)
    // gets the Winsock code of a failed TCP read. Serial: returns when n bytes
    // came, after timeout ms in all, or at a gap of the read interval after the
    // first byte (a timeout of 0 takes what is already there). TCP: returns
    // what one read brings, waiting at least 3000 ms.
    // traceData false leaves the "Reading :" dump to the caller. limitMs,
    // when given, ends the read after that many ms whatever the time-outs
    // above say (a TCP read times out then, a serial read returns what came).
    static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
    int32_t Receive(uint8_t* buf, uint32_t n, uint32_t timeout, int32_t* socketError = nullptr,
                    bool traceData = true, uint32_t limitMs = kNoLimit);
    // TCP: whether a byte is waiting or arrives within ms (the end of the
    // stream does not count).
    bool InputArrivesWithin(uint32_t ms);

    bool IsOpen() const;
    bool IsSocketOpen() const;
    // The settings taken by the last Open.
    const ST_INTERFACE_XML_DATA& Settings() const { return settings_; }
    bool IsTcp() const { return settings_.IsTcpConnection != 0; }
    CVovInterface* Owner() const { return owner_; }

    bool OpenSerialPort(const char* name);
    bool SetSerialState(uint32_t baudRate, uint8_t byteSize, uint16_t fParity, uint8_t parity,
                        uint8_t stopBits);
    bool SetSerialTimeouts(uint32_t readTotalConstant, uint32_t readInterval,
                           uint32_t readTotalMultiplier, uint32_t writeTotalMultiplier,
                           uint32_t writeTotalConstant);
    bool CreateSocket();
    bool Connect(const char* ip, uint16_t port, uint32_t timeoutMs = 0);

    // Milliseconds since a tick count taken earlier.
    static uint32_t ElapsedSince(uint32_t start);
    // How long a TCP read with this time-out waits: at least 3000 ms.
    static uint32_t TcpReadWaitMs(uint32_t timeout);

    // Winsock code for an errno value of a socket call.
    static int32_t WinsockCode(int err);
    // Device path of a serial port name: "/..." as it is, "\\.\COMn" and
    // "COMn" as /dev/ttyS(n-1). False for any other name.
    static bool SerialDevicePath(const char* name, char* path, size_t size);
    // Whether the machine has a serial port behind the name "COMn".
    static bool ComPortPresent(int number);

private:
    class Use;
    friend class Use;
    enum class Wait : uint8_t { Ready, TimedOut, Woken, Failed };

    // Takes the open descriptor for one operation; -1 when closed or closing.
    int Acquire(bool* isSocket, int* wakeFd);
    void Release();
    bool Closing() const;
    void Publish(int fd, bool isSocket);
    // Moves the descriptors out (under the lock) and closes them.
    void CloseDescriptors(int sock, int serial, int wake);
    // Hands the descriptors over for closing; called with fdLock_ held.
    void TakeDescriptors(int* sock, int* serial, int* wake);
    // answerDue: the wait for an answer just asked for.
    Wait WaitFor(int fd, short events, int wakeFd, uint32_t ms, short* revents, bool answerDue = false);
    int32_t SendSerial(int fd, int wakeFd, const uint8_t* data, int32_t n);
    int32_t SendSocket(int fd, int wakeFd, const uint8_t* data, int32_t n);
    void StoreSerialTimeouts(uint32_t readTotalConstant, uint32_t readInterval,
                             uint32_t readTotalMultiplier, uint32_t writeTotalMultiplier,
                             uint32_t writeTotalConstant);
    int32_t ReceiveSerial(int fd, int wakeFd, uint8_t* buf, uint32_t n, uint32_t limitMs);
    // Bytes read ahead of what a read asked for: up to n of them into buf.
    uint32_t TakeAhead(uint8_t* buf, uint32_t n);
    // One read of up to n bytes into buf (the system call's result, or the
    // bytes delivered); a short one reads all that has come into the room ahead.
    ssize_t ReadSome(int fd, bool isSocket, uint8_t* buf, uint32_t n);
    void DropAhead();
    int32_t ReceiveSocket(int fd, int wakeFd, uint8_t* buf, uint32_t n, uint32_t waitMs,
                          int32_t* socketError);

    CVovInterface* owner_;
    ST_INTERFACE_XML_DATA settings_{};
    mutable std::mutex fdLock_;   // a leaf lock: nothing is traced or locked under it
    int socket_ = -1;
    int serial_ = -1;
    int wake_ = -1;               // eventfd that ends a wait when another thread closes (one per object)
    int users_ = 0;
    bool closing_ = false;
    bool awaitingAnswer_ = false;  // a write or a flush came last: the next read waits first
    bool requestSent_ = false;     // a write, not a flush, came last: an answer is due
    // The exchange's thread only: the settings the open read, for the state
    // set next.
    alignas(8) unsigned char openedState_[64] = {};   // a struct termios
    bool haveOpenedState_ = false;
    // Serial time-outs (ms), as a port driver would hold them.
    uint32_t readTotalConstant_ = 0;
    uint32_t readInterval_ = 0;
    uint32_t readTotalMultiplier_ = 0;
    uint32_t writeTotalMultiplier_ = 0;
    uint32_t writeTotalConstant_ = 0;
    // The exchange's thread only: a short read takes all that has come, and
    // the next reads are served from here first. What the line's flush
    // discards, this discards too.
    static constexpr uint32_t kAheadSize = 2048;
    uint8_t ahead_[kAheadSize] = {};
    uint32_t aheadAt_ = 0;
    uint32_t aheadEnd_ = 0;
};
