// Library-level exports: versions, external-device traces, application log.
#include <cstring>

#include "VovInterface.h"
#include "VovTrace.h"
#include "VovUtil.h"
#include "ZepLinkSettings.h"

// Each call hands plain C arguments to the trace. The version getters first fill the caller's
// buffer, and they answer 0 even when it is null and nothing was written.
static const char kSourceFile[] = "Common/Src/dllmain";

ZEPLINK_API uint32_t VOD_GetDllVersion(char* version) {
    if (!version) return 0;
    // No size comes with the pointer, so the buffer must have room for the 11 bytes promised here.
    GetDllVersionText(version, 11);
    VOV_TRACE(nullptr, FUNCTION, "Version = %s", version);
    return 0;
}

ZEPLINK_API uint32_t VOD_GetDllVersionEx(char* version, int32_t size) {
    if (!version || size < 1) return 0;
    GetDllVersionExText(version, size);
    VOV_TRACE(nullptr, FUNCTION, "VersionEx = %s", version);
    return 0;
}

ZEPLINK_API void ExternalDeviceTrace(const char* text) {
    // The caller's text is the message, never a format.
    TraceWriteText(nullptr, kSourceFile, __LINE__, EXTDEV, text ? text : "");
}

ZEPLINK_API void ExternalDeviceTraceMemory(const char* title, const uint8_t* data, uint16_t length) {
    VOV_TRACE_HEX(nullptr, EXTDEV, title, data, length);
}

ZEPLINK_API void AppendAppLog(uint32_t hInt, const char* text) {
    CVovInterface* intf = nullptr;
    if (hInt & kOldStyleBit) {
        // The style bit is stripped before the look-up. When the latch refuses the style, intf
        // stays null and the text is still traced, just without an interface.
        if (LatchApiStyle(1)) intf = GetInterfaceByHandle(hInt & ~kOldStyleBit);
    } else {
        if (LatchApiStyle(0) && IsHandleForm(hInt)) intf = GetInterfaceByHandle(hInt);
    }
    VOV_TRACE(intf, GENERAL, "%s ", text ? text : "");
}
