// Interface registry: the interface records, the global settings, the log
// switches, the API style, the configuration path, and the handle prologue
// that every export taking an interface handle runs first.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstddef>

#include "VovCriticalSection.h"
#include "ZepLinkSettings.h"

class CVovConnection;
class CVovSession;

enum ApiStyle : uint8_t { UndecidedStyle = 0, OldStyle = 1, NewStyle = 2 };

constexpr uint32_t kOldStyleBit = 0x80000000u;
constexpr uint32_t kHandleBase = 0x55AA0000u;
constexpr uint32_t kHandleXor = 0x7375345Au;
constexpr int kLogSwitchCount = 22;
// Each work buffer of an exchange: the largest message either way.
constexpr uint32_t kExchangeBufferSize = 24576;

// Byte positions of the log switches.
enum LogSwitch : int {
    LogPrintToFileOpen = 0,
    LogGeneralOpen = 2,
    LogFunctionOpen = 3,
    LogSecurityOpen = 4,
    LogPrivScrtOpen = 5,   // no key: never on
    LogCommOpen = 6,
    LogExtDevOpen = 7,
    LogJsonOpen = 8,
    LogJsonDataOpen = 9,
    LogZad3TagsOpen = 10,
    LogThreadOpen = 11,
    LogPrintTimeOpen = 12,
    LogPrintTypeOpen = 13,
    LogPrintSourceFileOpen = 14,
    LogPrintSourceLineOpen = 15,
};

inline bool IsHandleForm(uint32_t v) { return v >= 0x26DF0000u && v <= 0x26DFFFFFu; }
inline uint32_t SlotToHandle(uint32_t slot) { return (slot + kHandleBase) ^ kHandleXor; }
inline uint32_t HandleToSlot(uint32_t h) { return (h ^ kHandleXor) - kHandleBase; }

// Pairing data kept with the interface; read and written only by the pairing.
struct VovPairingData {
    uint8_t orderNo[3];
    uint8_t date[3];
    uint8_t time[3];
    char extDeviceBrand[17];
    char extDeviceModel[17];
    char extDeviceSerial[17];
    uint8_t ecrVerify[16];
    char ecrBrand[16];
    char ecrModel[16];
    uint8_t eftPosIndex;
};

// The work buffers of one interface's exchanges (24576 bytes each), kept
// with the interface so that an exchange allocates nothing: each is made by
// the first exchange that needs it and used only under the interface lock.
// Between exchanges they are all zero: an exchange wipes the bytes it wrote
// (requests, answers, plaintext) before it returns.
struct VovExchangeBuffers {
    uint8_t* plain = nullptr;     // "outputEncMsg": a decrypted answer body
    uint8_t* send = nullptr;      // "PosBuffer": the message as it goes out
    uint8_t* receive = nullptr;   // "ReceiveBuffer": the message as it came
    uint8_t* request = nullptr;   // a command's request ("sendBuffer")
    uint8_t* answer = nullptr;    // a command's answer message ("tmpbuffer")
    uint8_t* groupTop = nullptr;       // the regrouping's message ("MainBuf")
    uint8_t* groupExternal = nullptr;  // its 0xDF41 group ("TempBufferDF41")
    uint8_t* groupBanking = nullptr;   // its 0xDF6E group ("TempBufferDF6E")
    VovExchangeBuffers() = default;
    ~VovExchangeBuffers();
    VovExchangeBuffers(const VovExchangeBuffers&) = delete;
    VovExchangeBuffers& operator=(const VovExchangeBuffers&) = delete;
    // *slot, made when missing; null (and nothing made) when there is no memory.
    static uint8_t* Take(uint8_t** slot);
};

// One ECR connection. Records are never freed once visible (a removed
// interface keeps its record with the connection closed), so a pointer found
// by the prologue stays valid memory for the rest of the process.
class CVovInterface {
public:
    CVovInterface();
    ~CVovInterface();
    CVovInterface(const CVovInterface&) = delete;
    CVovInterface& operator=(const CVovInterface&) = delete;

    std::atomic<uint32_t> dbHandle{0};        // the open ECR database, any thread
    std::atomic<uint64_t> hTrx{0};            // the handle-less surface's transaction, any thread
    uint32_t zepVersion = 0;
    int32_t processOrderCounter = 0;
    VovPairingData pairing{};
    CVovCriticalSection lock;                 // held for every exchange with the ECR
    ST_INTERFACE_XML_DATA settings{};         // StructSize unused (0)
    CVovConnection* connection = nullptr;     // owned
    CVovSession* session = nullptr;           // owned
    VovExchangeBuffers exchange;              // under lock
    uint8_t isDefault = 0;
    char id[16] = {};
    uint32_t handle = 0;                      // the handle of its slot
};

// Handle prologue. Returns the record, or null with *code set to 0xF032..0xF035
// after writing the failure line that names the export.
CVovInterface* RunHandlePrologue(uint32_t hInt, const char* exportName, uint32_t* code,
                                 const char* srcFile = "Common/Src/VovInterface", int srcLine = 0);

// Accessors.
uint8_t LatchApiStyle(uint8_t oldStyle);
uint8_t GetApiStyle();
CVovInterface* GetInterfaceByHandle(uint32_t handle);
uint32_t GetOldStyleDefaultHandle();
const ST_GLOBAL_XML_DATA* GetGlobalSettings();
const uint8_t* GetLogSwitches();
// Consistent copies taken under the registry lock (no torn reads).
ST_GLOBAL_XML_DATA GetGlobalSettingsSnapshot();
void GetLogSwitchesSnapshot(uint8_t out[kLogSwitchCount]);
// IsCheckStructVersion is exactly 1.
bool IsCheckStructVersionOn();
int32_t GetLogDirectory(char* buffer, int32_t size);
// Changes whenever the log switches, the global settings or the configuration
// path change, so that the trace writer may keep its copy of them meanwhile.
uint32_t LogSettingsGeneration();
// Starts a new generation; the caller holds the registry lock.
void NoteLogSettingsChanged();
// What the trace writer needs, in one visit under the registry lock (loading
// first): the switches, LogFileSize, the log directory as GetLogDirectory
// gives it, and the generation they belong to. False while nothing is in
// force (not loaded, and no damaged file's defaults taken).
bool GetLogSettingsCopy(uint8_t switches[kLogSwitchCount], int32_t* logFileSize, char* dir,
                        int32_t dirSize, uint32_t* generation);
// Sets one log switch byte at run time (tests and benchmarks; no export does).
void SetLogSwitchForTests(int byte, uint8_t value);
uint32_t GetZepVersion(CVovInterface* intf);
void SetZepVersion(CVovInterface* intf, uint32_t v);
uint64_t GetInterfaceTrxHandle(CVovInterface* intf);
void SetInterfaceTrxHandle(CVovInterface* intf, uint64_t v);
uint32_t GetDatabaseHandle(CVovInterface* intf);
void SetDatabaseHandle(CVovInterface* intf, uint32_t v);
// The ECR serial number for the trace prefix (12 characters or empty).
void GetInterfaceEcrSerial(CVovInterface* intf, char out[13]);

// Registry operations (each under the registry lock, loading first).
uint32_t RegistryCreateInterface(uint32_t* handleOut, const char* id, uint8_t isDefault,
                                 const ST_INTERFACE_XML_DATA* settings, uint8_t save, uint8_t load);
// With expected given, the operation acts only when the slot still holds that
// record (another thread may have removed it and reused the slot): else 0xF034.
uint32_t RegistryRemoveInterface(uint32_t handle, CVovInterface* expected = nullptr);
bool RegistryGetInterfaceXmlData(uint32_t handle, ST_INTERFACE_XML_DATA* out,
                                 CVovInterface* expected = nullptr);
uint32_t RegistrySetInterfaceXmlData(uint32_t handle, const ST_INTERFACE_XML_DATA* settings,
                                     CVovInterface* expected = nullptr);
uint32_t RegistrySetInterfaceDefault(uint32_t handle, CVovInterface* expected = nullptr);
uint32_t RegistryGetInterfaceHandle(const char* id);
uint32_t RegistryGetInterfaceHandleList(uint32_t* list, uint32_t max);
uint32_t RegistryGetDefaultInterfaceHandle();
uint32_t RegistrySetGlobalXmlData(const ST_GLOBAL_XML_DATA* settings);
uint32_t RegistrySetXmlFilePath(const char* text);
const char* RegistryGetXmlFilePath();
// Loads the configuration when not yet done; 1 loaded, 0 not possible now.
uint8_t EnsureConfigurationLoaded();

// The interface's settings as the link reads them for one exchange.
ST_INTERFACE_XML_DATA GetInterfaceSettingsSnapshot(CVovInterface* intf);
