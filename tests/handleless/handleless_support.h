// Fixture of the handle-less tests: a process whose configuration file names
// the interfaces before any call, so that the first call decides the style.
#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "ZepLink.h"

namespace hltest {

// One INTERFACE element over TCP (port) or a serial line (portName).
inline std::string InterfaceXml(bool isDefault, bool tcp, uint16_t port, const std::string& portName,
                                int retries = 3) {
    std::string r = std::to_string(retries);
    return std::string("\t<INTERFACE ID=\"SIMECR\"") + (isDefault ? " DEFAULT=\"TRUE\"" : "") + ">\r\n" +
           "\t\t<RetryCounter>" + r + "</RetryCounter>\r\n\t\t<IpRetryCount>" + r + "</IpRetryCount>\r\n" +
           "\t\t<AckTimeOut>2000</AckTimeOut>\r\n\t\t<CommTimeOut>5000</CommTimeOut>\r\n" +
           "\t\t<InterCharacterTimeOut>100</InterCharacterTimeOut>\r\n" +
           "\t\t<PortName>" + portName + "</PortName>\r\n\t\t<BaudRate>115200</BaudRate>\r\n" +
           "\t\t<ByteSize>8</ByteSize>\r\n\t\t<fParity>0</fParity>\r\n\t\t<Parity>0</Parity>\r\n" +
           "\t\t<StopBit>0</StopBit>\r\n\t\t<IsTcpConnection>" + (tcp ? "TRUE" : "FALSE") +
           "</IsTcpConnection>\r\n\t\t<IP>127.0.0.1</IP>\r\n\t\t<Port>" + std::to_string(port) +
           "</Port>\r\n\t\t<IsTcpKeepAlive>FALSE</IsTcpKeepAlive>\r\n\t</INTERFACE>\r\n";
}

// A loopback port bound but not listening: connections to it are refused,
// and no other test can take it while this lives.
class ClosedPort {
public:
    ClosedPort() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~ClosedPort() { close(fd_); }
    uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// Log lines written since mark (a count of lines).
inline std::vector<std::string> LinesSince(const std::string& dir, size_t mark) {
    std::vector<std::string> all = zeptest::LogLines(dir);
    return std::vector<std::string>(all.begin() + static_cast<long>(mark < all.size() ? mark : all.size()),
                                    all.end());
}

inline bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Index of the first line from `from` that contains text, or -1.
inline long Find(const std::vector<std::string>& lines, const std::string& text, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return static_cast<long>(i);
    return -1;
}

}  // namespace hltest
