// Shared helpers of the link tests: interfaces made through the registry with
// a configuration file in a scratch directory, and one exchange under the
// interface lock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "SimTransport.h"
#include "TestSupport.h"
#include "VovConnection.h"
#include "VovCriticalSection.h"
#include "VovInterface.h"
#include "VovLink.h"
#include "VovSession.h"
#include "ZepLinkNames.h"
#include "ZepLinkSettings.h"

namespace linktest {

using simecr::Bytes;

constexpr uint32_t kEchoReq = 0xFF8A64;   // plain request
constexpr uint32_t kEchoRes = 0xFF8E64;
constexpr uint32_t kGetDataReqE = 0xFF8B80;   // encrypted request
constexpr uint32_t kGetDataResE = 0xFF8F80;
constexpr uint32_t kNoReply = 0xFF8E90;
constexpr char kEcrSerial[] = "SIMECR000001";

inline ST_INTERFACE_XML_DATA BaseSettings() {
    ST_INTERFACE_XML_DATA s;
    memset(&s, 0, sizeof s);
    s.RetryCounter = 3;
    s.IpRetryCount = 3;
    s.AckTimeOut = 500;
    s.CommTimeOut = 90000;
    s.InterCharacterTimeOut = 100;
    s.BaudRate = 115200;
    s.ByteSize = 8;
    return s;
}

inline ST_INTERFACE_XML_DATA TcpSettings(uint16_t port) {
    ST_INTERFACE_XML_DATA s = BaseSettings();
    s.IsTcpConnection = 1;
    strcpy(s.IP, "127.0.0.1");
    s.Port = port;
    strcpy(s.PortName, "COM1");
    return s;
}

inline ST_INTERFACE_XML_DATA SerialSettings(const std::string& path) {
    ST_INTERFACE_XML_DATA s = BaseSettings();
    snprintf(s.PortName, sizeof s.PortName, "%s", path.c_str());
    strcpy(s.IP, "127.0.0.1");
    s.Port = 7500;
    return s;
}

// The echo request's body and the answer a well-behaved ECR gives to it.
inline Bytes EchoBody() { return simecr::Tlv(0xDFEF04, {0x00, 0x00, 0x00, 0x01}); }
inline Bytes EchoAnswer(const Bytes& body) { return simecr::Message(kEcrSerial, kEchoRes, body); }
inline simecr::RequestHandler EchoHandler() {
    return [](const Bytes&) {
        return EchoAnswer(simecr::Tlv(0xDFEF13, {0x00, 0x05}));
    };
}

class LinkTest : public ::testing::Test {
protected:
    // allLogs: a configuration with every log switch on, written first.
    void UseConfiguration(bool allLogs) {
        if (allLogs) zeptest::WriteFile(dir_.file("ZEP.XML"), zeptest::ConfigXml(true));
        ASSERT_EQ(0u, SetXmlFilePath(dir_.path().c_str()));
    }
    void SetUp() override { UseConfiguration(false); }

    CVovInterface* Create(const char* id, const ST_INTERFACE_XML_DATA& settings,
                          uint32_t* handle = nullptr) {
        ST_INTERFACE_XML_DATA copy = settings;
        uint32_t h = 0;
        EXPECT_EQ(0u, FP3_CreateInterface(&h, id, 0, &copy));
        if (handle) *handle = h;
        CVovInterface* it = GetInterfaceByHandle(h);
        EXPECT_NE(nullptr, it);
        return it;
    }
    bool Logged(const std::string& text) { return zeptest::LogContains(dir_.path(), text); }

    zeptest::TempDir dir_;
};

// One exchange as the message layer makes it: under the interface lock.
inline uint32_t Exchange(CVovInterface* it, uint32_t type, const Bytes& body, Bytes* answer,
                         int32_t timeout = 1000, uint32_t outMax = 24576) {
    CVovAutoLock hold(&it->lock);
    Bytes out(outMax ? outMax : 1);
    uint32_t len = 0;
    uint32_t r = ExchangeEcrMessage(it, type, body.data(), static_cast<uint32_t>(body.size()),
                                    out.data(), outMax, &len, timeout);
    if (answer) {
        out.resize(r == 0 ? len : 0);
        *answer = out;
    }
    return r;
}

class Stopwatch {
public:
    long long Ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The simulator sees the library's last bytes a moment after they are sent.
template <typename Condition>
bool Eventually(Condition condition, int ms = 2000) {
    Stopwatch watch;
    while (!condition()) {
        if (watch.Ms() > ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::string Serial(CVovInterface* it) {
    return std::string(it->session->GetEcrSerial(), strnlen(it->session->GetEcrSerial(), 12));
}

}  // namespace linktest
