// JSON forms of the settings records: one interface's connection settings
// (versions 0 and 1) and the library-wide settings. Member tables on the
// converter frame (VovJsonForms.h); the keys are the configuration file's
// element names.
#include "VovJson.h"
#include "VovJsonForms.h"
#include "ZepLinkSettings.h"

namespace jsonform {

namespace {

#define IXD(f) JSON_FIELD(ST_INTERFACE_XML_DATA, f)

// The serial settings and the port go out signed, as the form has them.
const FormMember kInterfaceRows[] = {
    UInt("RetryCounter", IXD(RetryCounter)),                    // 0
    UInt("IpRetryCount", IXD(IpRetryCount)),
    UInt("AckTimeOut", IXD(AckTimeOut)),
    UInt("CommTimeOut", IXD(CommTimeOut)),
    UInt("InterCharacterTimeOut", IXD(InterCharacterTimeOut)),
    Text("PortName", IXD(PortName)),                            // 5
    Int("BaudRate", IXD(BaudRate)),
    Int("ByteSize", IXD(ByteSize)),
    Int("fParity", IXD(fParity)),
    Int("Parity", IXD(Parity)),
    Int("StopBit", IXD(StopBit)),                               // 10
    UInt("IsTcpConnection", IXD(IsTcpConnection)),
    Text("IP", IXD(IP)),
    Int("Port", IXD(Port)),
    UInt("IsTcpKeepAlive", IXD(IsTcpKeepAlive)).Optional().Sets(1),
};
// The reader looks the keys up in (nearly) alphabetical order.
const uint8_t kInterfaceReadOrder[] = {2, 6, 7, 3, 8, 4, 12, 1, 11, 14, 9, 13, 5, 0, 10};
static_assert(sizeof kInterfaceReadOrder == sizeof kInterfaceRows / sizeof kInterfaceRows[0], "every row read once");
const FormTable kInterface{kInterfaceRows, Capacity(kInterfaceRows), kInterfaceReadOrder,
                           Capacity(kInterfaceReadOrder), nullptr};
const FormTexts kInterfaceTexts{
    "JSON TO ST_INTERFACE_XML_DATA START >>>>", "JJSON TO ST_INTERFACE_XML_DATA END <<<<<< Version=%d",
    LineArgs::Version, "ST_INTERFACE_XML_DATA TO JSON START >>>> Max=%d Version=%d", LineArgs::MaxVersion,
    "ST_INTERFACE_XML_DATA TO JSON END <<<<<<", LineArgs::None,
};

const FormMember kGlobalRows[] = {
    UInt("IsCheckStructVersion", JSON_FIELD(ST_GLOBAL_XML_DATA, IsCheckStructVersion)),
    Int("LogFileSize", JSON_FIELD(ST_GLOBAL_XML_DATA, LogFileSize)),
    Text("LogPath", JSON_FIELD(ST_GLOBAL_XML_DATA, LogPath)),
};
constexpr FormTable kGlobal = Table(kGlobalRows);
const FormTexts kGlobalTexts{
    "JSON TO ST_GLOBAL_XML_DATA START >>>>", "JSON TO ST_GLOBAL_XML_DATA END <<<<<<", LineArgs::None,
    "ST_GLOBAL_XML_DATA TO JSON START >>>> Max=%d", LineArgs::Max, "ST_GLOBAL_XML_DATA TO JSON END <<<<<<",
    LineArgs::None,
};

}  // namespace

const FormRecord kInterfaceXmlDataForm{&kInterface, &kInterfaceTexts, sizeof(ST_INTERFACE_XML_DATA), true,
                                       kKeepVersion, nullptr, nullptr};
const FormRecord kGlobalXmlDataForm{&kGlobal, &kGlobalTexts, sizeof(ST_GLOBAL_XML_DATA), true, 0, nullptr, nullptr};

}  // namespace jsonform

using namespace jsonform;

bool JsonToInterfaceXmlData(CVovInterface* intf, const char* text, ST_INTERFACE_XML_DATA* settings, int32_t* version) {
    return ReadRecord(kInterfaceXmlDataForm, intf, text, settings, version);
}
// Every member whatever the version, which only reaches the trace.
bool InterfaceXmlDataToJson(CVovInterface* intf, char* buf, int32_t max, const ST_INTERFACE_XML_DATA* settings,
                            int32_t version) {
    return WriteRecord(kInterfaceXmlDataForm, intf, buf, max, settings, version);
}
bool JsonToGlobalXmlData(CVovInterface* intf, const char* text, ST_GLOBAL_XML_DATA* settings) {
    return ReadRecord(kGlobalXmlDataForm, intf, text, settings, nullptr);
}
bool GlobalXmlDataToJson(CVovInterface* intf, char* buf, int32_t max, const ST_GLOBAL_XML_DATA* settings) {
    return WriteRecord(kGlobalXmlDataForm, intf, buf, max, settings, 0);
}
