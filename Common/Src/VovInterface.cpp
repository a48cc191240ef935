// Interface registry, handle prologue and the interface and settings exports.
#include "VovInterface.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "StructVersion.h"
#include "VovConnection.h"
#include "VovRegistry.h"
#include "VovSession.h"
#include "VovTrace.h"
#include "VovUtil.h"
#include "ZepLinkNames.h"

// Keeps the process-wide table of interfaces and exposes it through the exported functions that
// create, find, change and remove them. An export taking a handle or an ID first goes through
// RunHandlePrologue, which settles the calling style and finds the record; the operation then runs
// in a Registry function that takes the registry lock, loads the configuration if needed, changes
// the table and saves it. Since the lock is released between those two stages, the record found
// first is passed along and compared again before it is used. Removed records are taken out of the
// table but not freed, so a pointer obtained earlier still points at valid memory. The log
// settings share the same lock and carry a generation number that tells readers when their copy is
// out of date.
static const char kSourceFile[] = "Common/Src/VovInterface";

namespace {
// Slots beyond this index could have no handle.
constexpr uint32_t kMaxSlots = 65536;
constexpr uint32_t kCodeFail = DLL_RETCODE_FAIL;  // a required pointer is null
}  // namespace

// Either part may be null after construction when memory runs out; the
// registry then discards the record (0xF022).
CVovInterface::CVovInterface() {
    connection = new (std::nothrow) CVovConnection(this);
    session = new (std::nothrow) CVovSession(this);
}

VovExchangeBuffers::~VovExchangeBuffers() {
    // Buffers that were never taken are still null, which delete[] accepts. A buffer member added
    // to the struct has to be added to this list too, or it leaks.
    for (uint8_t* p : {plain, send, receive, request, answer, groupTop, groupExternal, groupBanking}) delete[] p;
}

// Allocates a buffer on first use and returns the same one on later calls. The slot must be the
// address of one of this object's own members, since the destructor frees them by name. The result
// is null when memory runs out; the slot then stays null and the next call tries again.
uint8_t* VovExchangeBuffers::Take(uint8_t** slot) {
    // Zero once when made; the exchanges keep it so.
    if (!*slot) *slot = new (std::nothrow) uint8_t[kExchangeBufferSize]();
    return *slot;
}

CVovInterface::~CVovInterface() {
    // Reverse order of construction. Either pointer may be null after a failed allocation, which
    // delete ignores.
    delete session;
    delete connection;
}

// The registry is built on the first call, which C++ makes thread-safe for a local static, and it
// is never deleted. Pointers into it therefore stay valid until the process ends, even while other
// static objects are being destroyed.
CVovInterfaceRegistry* Registry() {
    static CVovInterfaceRegistry* r = new CVovInterfaceRegistry();
    return r;
}

namespace {

// Turns a handle into its table entry, or null for a bad form, a slot beyond the table or an empty
// slot. The caller must hold the registry lock, because CreateInterface may replace and free the
// slots array.
CVovInterface* SlotRecord(CVovInterfaceRegistry* r, uint32_t handle) {
    if (!IsHandleForm(handle)) return nullptr;
    uint32_t slot = HandleToSlot(handle);
    if (slot >= r->capacity) return nullptr;
    return r->slots[slot];
}

// The record in the handle's slot when it is the one the caller's prologue
// found (any record when the caller names none); none when another thread
// removed or replaced it since.
CVovInterface* ExpectedRecord(CVovInterfaceRegistry* r, uint32_t handle, CVovInterface* expected) {
    CVovInterface* rec = SlotRecord(r, handle);
    return rec && (!expected || rec == expected) ? rec : nullptr;
}

// A value not in handle form: the operation's own line, then 0xF035.
bool RefusedAsNoHandle(uint32_t handle, const char* op) {
    if (IsHandleForm(handle)) return false;
    VOV_TRACE(nullptr, FUNCTION, "InvalidHandle in %s Function. hInt velue : 0x%08X", op, handle);
    return true;
}

// Returns 0 when no interface is the default. The caller holds the registry lock.
uint32_t DefaultHandleLocked(CVovInterfaceRegistry* r) {
    for (uint32_t i = 0; i < r->capacity; ++i)
        if (r->slots[i] && r->slots[i]->isDefault == 1) return SlotToHandle(i);
    return 0;
}

// Clears every default flag; returns the first record that had it.
CVovInterface* ClearDefaults(CVovInterfaceRegistry* r, CVovInterface* except) {
    CVovInterface* first = nullptr;
    for (uint32_t i = 0; i < r->capacity; ++i) {
        CVovInterface* rec = r->slots[i];
        if (!rec || rec == except) continue;
        if (rec->isDefault && !first) first = rec;
        rec->isDefault = 0;
    }
    return first;
}

// A caller may have filled these fixed arrays to the last byte without a terminator. Ending them
// here lets later code read them as plain strings.
void TerminateSettings(ST_INTERFACE_XML_DATA* s) {
    s->PortName[sizeof s->PortName - 1] = 0;
    s->IP[sizeof s->IP - 1] = 0;
}

// Tests bounded copies, because the caller's arrays may lack a terminator and reading them
// directly could run past their end.
bool StorableSettings(const ST_INTERFACE_XML_DATA* s) {
    char port[sizeof s->PortName];
    char ip[sizeof s->IP];
    CopyStringBounded(port, s->PortName, sizeof port);
    CopyStringBounded(ip, s->IP, sizeof ip);
    return IsStorableXmlText(port) && IsStorableXmlText(ip);
}

void TraceUnstorable(const char* what, const char* op) {
    VOV_TRACE(nullptr, FUNCTION, "%s: %s contains a character the XML file cannot hold", op, what);
}

}  // namespace

// Adds one interface while holding the registry lock throughout, so the ID check, the choice of
// slot and the save act as one step. The id and settings must not be null; FP3_CreateInterface
// checks that beforehand. With save other than 1, the texts are not checked and no file is
// written. A failure found before the record is entered leaves the existing interfaces as they
// were, although the table may already have grown.
uint32_t CVovInterfaceRegistry::CreateInterface(uint32_t* handleOut, const char* id,
                                                uint8_t isDefault,
                                                const ST_INTERFACE_XML_DATA* settings,
                                                uint8_t save, uint8_t load) {
    CVovAutoLock hold(&lock);
    if (load == 1) EnsureConfigurationLoaded();
    if (save == 1) {
        // As stored: cut to 14 characters.
        char storedId[15];
        CopyStringBounded(storedId, id ? id : "", sizeof storedId);
        // Both forms are tested because the cut at 14 bytes can fall inside a multi-byte character
        // that is complete in the full text.
        if (!IsStorableXmlText(id) || !IsStorableXmlText(storedId)) {
            TraceUnstorable("ID", "CreateInterface");
            return DLL_RETCODE_XML_FILE_ERROR;
        }
        if (!StorableSettings(settings)) {
            TraceUnstorable("PortName or IP", "CreateInterface");
            return DLL_RETCODE_XML_FILE_ERROR;
        }
    }
    // Grows the table by five while at least one slot is still free. With capacity 5 and 4 in use,
    // 4 + 1 >= 5 holds, so the fifth interface causes growth to 10. At the full 65536 slots the
    // same test refuses once 65535 are in use.
    if (count + 1 >= capacity) {
        if (capacity >= kMaxSlots) return DLL_RETCODE_MEMORY_ERROR;
        uint32_t grown = capacity + 5;
        // Caps the last step: from 65533, adding five would give 65538, so 65536 is used and each
        // slot index keeps a handle.
        if (grown > kMaxSlots) grown = kMaxSlots;
        CVovInterface** p = new (std::nothrow) CVovInterface*[grown];
        if (!p) return DLL_RETCODE_MEMORY_ERROR;
        // The new array is filled completely, with null past the old capacity, before it replaces
        // the old one. The free-slot search and the loops over the table rely on unused entries
        // being null.
        for (uint32_t i = 0; i < grown; ++i) p[i] = i < capacity ? slots[i] : nullptr;
        delete[] slots;
        slots = p;
        capacity = grown;
    }
    for (uint32_t i = 0; i < capacity; ++i)
        if (slots[i] && strcmp(slots[i]->id, id) == 0) return DLL_RETCODE_INTERFACE_ID_EXIST;
    // The lowest free slot is reused, so a handle can return for a different interface. If slots 0
    // to 2 are in use and 1 is removed, the next creation gets slot 1 and the same handle value.
    // This is why the registry operations compare the record as well as the handle.
    uint32_t slot = 0;
    while (slot < capacity && slots[slot]) ++slot;
    if (slot >= capacity) return DLL_RETCODE_MEMORY_ERROR;
    CVovInterface* rec = new (std::nothrow) CVovInterface();
    // A record missing its connection or session is treated like a failed allocation, so records
    // entered here have both and later code can use them without testing.
    if (rec && (!rec->connection || !rec->session)) {
        delete rec;
        rec = nullptr;
    }
    if (!rec) return DLL_RETCODE_MEMORY_ERROR;
    // Any non-zero flag makes this the only default, so the default is the
    // same after a restart.
    CVovInterface* previous = nullptr;
    // Runs only after the allocations have succeeded, so running out of memory cannot cost the
    // present default its flag.
    if (isDefault) previous = ClearDefaults(this, nullptr);
    CopyStringBounded(rec->id, id, 15);
    rec->isDefault = isDefault ? 1 : 0;
    // Copies everything after the first four bytes. The caller's structure size is not kept;
    // StructSize is set to 0 in the stored record.
    memcpy(reinterpret_cast<uint8_t*>(&rec->settings) + 4,
           reinterpret_cast<const uint8_t*>(settings) + 4, sizeof(ST_INTERFACE_XML_DATA) - 4);
    rec->settings.StructSize = 0;
    TerminateSettings(&rec->settings);
    rec->handle = SlotToHandle(slot);
    // The record must be in the table before the save, because SaveConfiguration gets no record
    // passed to it and works from the registry's own state.
    slots[slot] = rec;
    ++count;
    if (save == 1) {
        uint32_t rc = SaveConfiguration();
        if (rc != 0) {
            // Undoes the creation: the slot is emptied, the count lowered and the former default
            // gets its flag back. Deleting the record is possible here, unlike in
            // RegistryRemoveInterface, because the lock was held since it was entered and no other
            // thread can have looked it up.
            slots[slot] = nullptr;
            --count;
            delete rec;
            if (previous) previous->isDefault = 1;
            return rc;
        }
    }
    // Written only on success, so after a failure the caller's variable still has its earlier
    // value.
    if (handleOut) *handleOut = SlotToHandle(slot);
    return 0;
}

// ---- accessors ----

uint8_t LatchApiStyle(uint8_t oldStyle) {
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    r->EnsureConfigurationLoaded();
    uint8_t wanted = oldStyle ? OldStyle : NewStyle;
    if (r->apiStyle == wanted) return 1;
    if (r->apiStyle == UndecidedStyle) {
        r->apiStyle = wanted;
        return 1;
    }
    return 0;
}

uint8_t GetApiStyle() {
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    return r->apiStyle;
}

// The lock is left before the caller uses the pointer. That works because removal retires records
// instead of deleting them, but the record may no longer be in its slot, so operations on the
// table must check it again through ExpectedRecord.
CVovInterface* GetInterfaceByHandle(uint32_t handle) {
    if (!IsHandleForm(handle)) return nullptr;
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    r->EnsureConfigurationLoaded();
    return SlotRecord(r, handle);
}

uint32_t RegistryGetDefaultInterfaceHandle() {
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    r->EnsureConfigurationLoaded();
    return DefaultHandleLocked(r);
}

// The added bit makes RunHandlePrologue take its old-style branch, which strips it again. Without
// a default interface the result is the bit alone.
uint32_t GetOldStyleDefaultHandle() { return RegistryGetDefaultInterfaceHandle() | kOldStyleBit; }

// Returns the registry's own record, not a copy, so later updates show through the pointer.
// GetGlobalSettingsSnapshot gives values that belong together.
const ST_GLOBAL_XML_DATA* GetGlobalSettings() {
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    r->EnsureConfigurationLoaded();
    return &r->global;
}

const uint8_t* GetLogSwitches() {
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    r->EnsureConfigurationLoaded();
    return r->switches;
}

// Copies while the lock is held. RegistrySetGlobalXmlData writes under the same lock, so the copy
// cannot mix fields from two updates.
ST_GLOBAL_XML_DATA GetGlobalSettingsSnapshot() {
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    r->EnsureConfigurationLoaded();
    return r->global;
}

void GetLogSwitchesSnapshot(uint8_t out[kLogSwitchCount]) {
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    r->EnsureConfigurationLoaded();
    memcpy(out, r->switches, kLogSwitchCount);
}

bool IsCheckStructVersionOn() { return GetGlobalSettingsSnapshot().IsCheckStructVersion == 1; }

// Picks the configured LogPath if there is one, otherwise the directory of the XML file path, and
// returns the length of the text written, without the terminator. A null buffer or a size of 0 or
// less gives 0 and writes nothing.
int32_t GetLogDirectory(char* buffer, int32_t size) {
    if (!buffer || size <= 0) return 0;
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    r->EnsureConfigurationLoaded();
    if (r->global.LogPath[0]) {
        char path[sizeof r->global.LogPath];
        CopyStringBounded(path, r->global.LogPath, sizeof path);
        CopyStringBounded(buffer, path, static_cast<uint64_t>(size));
    } else {
        const char* p = r->xmlFilePath;
        // A path without .XML or .INI, in capitals, is taken to be a directory already and used
        // whole. Otherwise the part up to the last separator of either kind is kept:
        // "/opt/app/A.XML" has it at index 8, so n is 9 and the result is "/opt/app/". A bare file
        // name gives n = 0 and an empty text.
        if (!strstr(p, ".XML") && !strstr(p, ".INI")) {
            CopyStringBounded(buffer, p, static_cast<uint64_t>(size));
        } else {
            const char* s1 = strrchr(p, '/');
            const char* s2 = strrchr(p, '\\');
            const char* sep = s1 > s2 ? s1 : s2;
            size_t n = sep ? static_cast<size_t>(sep - p) + 1 : 0;
            if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
            memcpy(buffer, p, n);
            buffer[n] = 0;
        }
    }
    // An empty result stays empty; adding a separator would turn it into the root directory. The
    // room test counts the separator and the terminator: with size 10, a length of 8 gets its
    // slash and a length of 9 does not.
    size_t len = strlen(buffer);
    // The separator only where it fits: never past size bytes.
    if (len > 0 && buffer[len - 1] != '/' && buffer[len - 1] != '\\' &&
        len + 1 < static_cast<size_t>(size)) {
        buffer[len++] = '/';
        buffer[len] = 0;
    }
    return static_cast<int32_t>(len);
}

namespace {
std::atomic<uint32_t> g_logSettingsGeneration{1};
}  // namespace

// Caller holds the registry lock.
void NoteLogSettingsChanged() {
    // fetch_add returns the old value, so the sum is the new one. When 0xFFFFFFFF wraps to 0, a
    // second step moves it on to 1, and the generation does not stay at 0.
    if (g_logSettingsGeneration.fetch_add(1, std::memory_order_acq_rel) + 1 == 0)
        g_logSettingsGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// Needs no lock, so a reader can cheaply compare this with the generation it got from
// GetLogSettingsCopy and fetch a new copy only when they differ.
uint32_t LogSettingsGeneration() { return g_logSettingsGeneration.load(std::memory_order_acquire); }

// Takes switches, file size, directory and generation under one lock hold. Changes are noted under
// the same lock, so the generation returned belongs to exactly these values. The output pointers
// must not be null. The result is false while neither a loaded file nor the defaults for a damaged
// one are in force.
bool GetLogSettingsCopy(uint8_t switches[kLogSwitchCount], int32_t* logFileSize, char* dir,
                        int32_t dirSize, uint32_t* generation) {
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    r->EnsureConfigurationLoaded();
    memcpy(switches, r->switches, kLogSwitchCount);
    *logFileSize = r->global.LogFileSize;
    // GetLogDirectory takes the registry lock again on this thread, so that lock has to be
    // recursive.
    GetLogDirectory(dir, dirSize);
    *generation = g_logSettingsGeneration.load(std::memory_order_acquire);
    // While a damaged file waits to be replaced its defaults are in force.
    return r->loaded == 1 || r->damagedDefaultsTaken;
}

// An index outside the switch array is ignored. The generation is raised so that readers holding a
// copy notice the change.
void SetLogSwitchForTests(int byte, uint8_t value) {
    if (byte < 0 || byte >= kLogSwitchCount) return;
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    r->EnsureConfigurationLoaded();
    r->switches[byte] = value;
    NoteLogSettingsChanged();
}

uint32_t GetZepVersion(CVovInterface* intf) { return intf->zepVersion; }
void SetZepVersion(CVovInterface* intf, uint32_t v) { intf->zepVersion = v; }
// One whole 64-bit access each: threads of the handle-less surface share it.
uint64_t GetInterfaceTrxHandle(CVovInterface* intf) { return intf->hTrx.load(std::memory_order_relaxed); }
void SetInterfaceTrxHandle(CVovInterface* intf, uint64_t v) { intf->hTrx.store(v, std::memory_order_relaxed); }
uint32_t GetDatabaseHandle(CVovInterface* intf) { return intf->dbHandle; }
void SetDatabaseHandle(CVovInterface* intf, uint32_t v) { intf->dbHandle = v; }

void GetInterfaceEcrSerial(CVovInterface* intf, char out[13]) {
    // The text is made empty first, so a null interface or a missing session yields an empty
    // string.
    out[0] = 0;
    if (intf && intf->session) intf->session->CopyEcrSerial(out);
}

// The interface must not be null. The registry lock keeps a concurrent RegistrySetInterfaceXmlData
// from changing the record halfway through the copy.
ST_INTERFACE_XML_DATA GetInterfaceSettingsSnapshot(CVovInterface* intf) {
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    return intf->settings;
}

// ---- registry operations ----

uint32_t RegistryCreateInterface(uint32_t* handleOut, const char* id, uint8_t isDefault,
                                 const ST_INTERFACE_XML_DATA* settings, uint8_t save, uint8_t load) {
    return Registry()->CreateInterface(handleOut, id, isDefault, settings, save, load);
}

// Takes the record out of the table, saves, and then wipes its session keys after leaving the
// registry lock. The result is that of the save; a failed save does not put the interface back.
// With no expected record, an empty slot is not an error and the configuration is still saved.
uint32_t RegistryRemoveInterface(uint32_t handle, CVovInterface* expected) {
    if (RefusedAsNoHandle(handle, "RemoveInterface")) return DLL_RETCODE_INVALID_HANDLE;
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    r->EnsureConfigurationLoaded();
    uint32_t slot = HandleToSlot(handle);
    if (expected && !ExpectedRecord(r, handle, expected)) return DLL_RETCODE_INTERFACE_HANDLE_ERROR;
    CVovInterface* removed = nullptr;
    if (slot < r->capacity && r->slots[slot]) {
        removed = r->slots[slot];
        r->slots[slot]->connection->Close();
        --r->count;
        // The record stays allocated: callers that found it keep valid memory.
        try {
            // If the list cannot grow, the exception ends here and the record simply stays
            // allocated without an entry. In both cases it is not freed, so pointers to it hold.
            r->retired.push_back(r->slots[slot]);
        } catch (...) {
        }
        r->slots[slot] = nullptr;
    }
    const uint32_t saved = r->SaveConfiguration();
    hold.Unlock();
    if (removed) {
        // The record stays reachable, its keys do not. Its own lock comes
        // before the registry's, so it is taken once that one is left.
        CVovAutoLock exchange(&removed->lock);
        removed->session->ForgetKeys();
    }
    return saved;
}

bool RegistryGetInterfaceXmlData(uint32_t handle, ST_INTERFACE_XML_DATA* out,
                                 CVovInterface* expected) {
    if (!IsHandleForm(handle)) return false;
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    r->EnsureConfigurationLoaded();
    CVovInterface* rec = ExpectedRecord(r, handle, expected);
    if (!rec) return false;
    *out = rec->settings;
    return true;
}

// The texts are checked before the lock is taken, so refused settings leave the record untouched.
// A failed save is reported through the return code, while the new settings stay in force in
// memory.
uint32_t RegistrySetInterfaceXmlData(uint32_t handle, const ST_INTERFACE_XML_DATA* settings,
                                     CVovInterface* expected) {
    if (RefusedAsNoHandle(handle, "SetInterfaceXmlData")) return DLL_RETCODE_INVALID_HANDLE;
    if (!StorableSettings(settings)) {
        TraceUnstorable("PortName or IP", "SetInterfaceXmlData");
        return DLL_RETCODE_XML_FILE_ERROR;
    }
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    r->EnsureConfigurationLoaded();
    CVovInterface* rec = ExpectedRecord(r, handle, expected);
    if (!rec) return DLL_RETCODE_INTERFACE_HANDLE_ERROR;
    memcpy(reinterpret_cast<uint8_t*>(&rec->settings) + 4,
           reinterpret_cast<const uint8_t*>(settings) + 4, sizeof(ST_INTERFACE_XML_DATA) - 4);
    rec->settings.StructSize = 0;
    TerminateSettings(&rec->settings);
    return r->SaveConfiguration();
}

// Moves the default to this interface and saves. If the save fails, this record's former flag and
// that of the previous default are restored, so memory does not move ahead of the file.
uint32_t RegistrySetInterfaceDefault(uint32_t handle, CVovInterface* expected) {
    if (RefusedAsNoHandle(handle, "SetInterfaceDefault")) return DLL_RETCODE_INVALID_HANDLE;
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    r->EnsureConfigurationLoaded();
    CVovInterface* rec = ExpectedRecord(r, handle, expected);
    if (!rec) return DLL_RETCODE_INTERFACE_HANDLE_ERROR;
    uint8_t had = rec->isDefault;
    CVovInterface* previous = ClearDefaults(r, rec);
    rec->isDefault = 1;
    uint32_t rc = r->SaveConfiguration();
    if (rc != 0) {
        rec->isDefault = had;
        if (previous) previous->isDefault = 1;
    }
    return rc;
}

// Returns 0 for a null or unknown ID. The comparison is exact, including case, and runs against
// the stored ID, which holds at most 14 characters.
uint32_t RegistryGetInterfaceHandle(const char* id) {
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    r->EnsureConfigurationLoaded();
    if (!id) return 0;
    for (uint32_t i = 0; i < r->capacity; ++i)
        if (r->slots[i] && strcmp(r->slots[i]->id, id) == 0) return SlotToHandle(i);
    return 0;
}

// Returns how many interfaces exist, not how many were written. With three interfaces and max 2,
// two handles are written and 3 is returned, so a caller can see that its array was too small. A
// null list only counts.
uint32_t RegistryGetInterfaceHandleList(uint32_t* list, uint32_t max) {
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    r->EnsureConfigurationLoaded();
    uint32_t written = 0, total = 0;
    for (uint32_t i = 0; i < r->capacity; ++i) {
        if (!r->slots[i]) continue;
        if (written < max && list) list[written++] = SlotToHandle(i);
        ++total;
    }
    return total;
}

// The path is tested in a bounded copy, since the caller's array may have no terminator. The log
// generation is raised before the save, because the new values are in force in memory whatever the
// save returns.
uint32_t RegistrySetGlobalXmlData(const ST_GLOBAL_XML_DATA* settings) {
    char path[sizeof settings->LogPath];
    CopyStringBounded(path, settings->LogPath, sizeof path);
    if (!IsStorableXmlText(path)) {
        TraceUnstorable("LogPath", "SetGlobalXmlData");
        return DLL_RETCODE_XML_FILE_ERROR;
    }
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    r->EnsureConfigurationLoaded();
    r->global.IsCheckStructVersion = settings->IsCheckStructVersion;
    r->global.LogFileSize = settings->LogFileSize;
    // The caller's 260 bytes, not the scratch copy: its tail past the
    // terminator is uninitialised.
    memcpy(r->global.LogPath, settings->LogPath, sizeof r->global.LogPath);
    r->global.LogPath[sizeof r->global.LogPath - 1] = 0;
    NoteLogSettingsChanged();
    return r->SaveConfiguration();
}

// Works only until the configuration has been loaded; after that it returns 1 and changes nothing.
// Null is stored as an empty path. The log generation is raised because GetLogDirectory derives
// its result from this path when no LogPath is set.
uint32_t RegistrySetXmlFilePath(const char* text) {
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    if (r->loaded) return 1;
    CopyStringBounded(r->xmlFilePath, text ? text : "", sizeof r->xmlFilePath);
    NoteLogSettingsChanged();
    return 0;
}

const char* RegistryGetXmlFilePath() { return Registry()->xmlFilePath; }

uint8_t EnsureConfigurationLoaded() {
    CVovInterfaceRegistry* r = Registry();
    CVovAutoLock hold(&r->lock);
    return r->EnsureConfigurationLoaded();
}

// ---- handle prologue ----

CVovInterface* RunHandlePrologue(uint32_t hInt, const char* name, uint32_t* code,
                                 const char* srcFile, int srcLine) {
    uint32_t h;
    if (hInt & kOldStyleBit) {
        if (!LatchApiStyle(1)) {
            TraceWrite(nullptr, nullptr, srcFile, srcLine, FUNCTION,
                       "New style Function Called. Old Function cannot usebel in %s function", name);
            *code = DLL_RETCODE_OLD_STYLE_CALL_ERROR;
            return nullptr;
        }
        // The form is not tested in this branch. A malformed old-style value is caught by
        // GetInterfaceByHandle and ends as DLL_RETCODE_INTERFACE_HANDLE_ERROR, whereas the
        // new-style branch reports DLL_RETCODE_INVALID_HANDLE.
        h = hInt & ~kOldStyleBit;
    } else {
        if (!LatchApiStyle(0)) {
            TraceWrite(nullptr, nullptr, srcFile, srcLine, FUNCTION,
                       "Old style Function Called. New Function cannot usebel in %s function", name);
            *code = DLL_RETCODE_NEW_STYLE_CALL_ERROR;
            return nullptr;
        }
        if (!IsHandleForm(hInt)) {
            TraceWrite(nullptr, nullptr, srcFile, srcLine, FUNCTION,
                       "InvalidHandle in %s Function. hInt velue : 0x%08X", name, hInt);
            *code = DLL_RETCODE_INVALID_HANDLE;
            return nullptr;
        }
        h = hInt;
    }
    CVovInterface* rec = GetInterfaceByHandle(h);
    if (!rec) {
        TraceWrite(nullptr, nullptr, srcFile, srcLine, FUNCTION,
                   "Interface Handle Error in %s Function.", name);
        *code = DLL_RETCODE_INTERFACE_HANDLE_ERROR;
        return nullptr;
    }
    *code = 0;
    return rec;
}

// ---- exports ----

namespace {

void EntryWithHandle(CVovInterface* intf, const char* name, uint32_t h) {
    VOV_TRACE(intf, FUNCTION, ">>>>> %s(TO : %d) (hInt:%08X)", name, 0, h);
}

void EntryPlain(CVovInterface* intf, const char* name) {
    VOV_TRACE(intf, FUNCTION, ">>>>> %s(TO : %d)", name, 0);
}

// Hands the code back, so an operation can log and return the same value in one statement.
uint32_t Exit(CVovInterface* intf, const char* name, uint32_t code) {
    TraceExit(intf, kSourceFile, __LINE__, name, code);
    return code;
}

// By ID: the handle of that ID (0 when none) goes through the prologue.
uint32_t ById(const char* id) { return RegistryGetInterfaceHandle(id); }

// Prologue, entry line (with or without the handle), then the operation,
// which writes the exit line.
template <typename Op>
uint32_t WithInterface(uint32_t hInt, const char* name, bool showHandle, Op op) {
    uint32_t rc;
    CVovInterface* intf = RunHandlePrologue(hInt, name, &rc, kSourceFile, __LINE__);
    // After a failed prologue neither an entry nor an exit line is written here; the prologue has
    // already logged the reason.
    if (!intf) return rc;
    if (showHandle)
        EntryWithHandle(intf, name, hInt);
    else
        EntryPlain(intf, name);
    return op(intf, name);
}

CVovInterface* PrologueByHandle(uint32_t hInt, const char* name, uint32_t* code) {
    return RunHandlePrologue(hInt, name, code, kSourceFile, __LINE__);
}

// Copies the settings of an interface into a caller's record (through the
// layout conversion).
uint32_t GetXmlData(CVovInterface* intf, const char* name, ST_INTERFACE_XML_DATA* settings) {
    if (!settings) return Exit(intf, name, kCodeFail);
    StructArg arg(settings, 34, 1, kSourceFile);
    uint32_t rc = arg.Begin();
    // When Begin refuses the record, the caller's structure is left alone and the exit line is
    // written without an interface.
    if (rc) return Exit(nullptr, name, rc);
    ST_INTERFACE_XML_DATA* w = arg.As<ST_INTERFACE_XML_DATA>();
    ST_INTERFACE_XML_DATA cur;
    uint32_t result = DLL_RETCODE_INTERFACE_HANDLE_ERROR;
    // Passing intf as the expected record catches a removal or replacement since the prologue. The
    // caller then gets the handle error and not another interface's settings.
    if (RegistryGetInterfaceXmlData(intf->handle, &cur, intf)) {
        // The first four bytes of the working record are skipped, so the 0 kept in the stored
        // StructSize does not overwrite the caller's size.
        memcpy(reinterpret_cast<uint8_t*>(w) + 4, reinterpret_cast<uint8_t*>(&cur) + 4,
               sizeof cur - 4);
        result = 0;
    }
    arg.Finish();
    return Exit(intf, name, result);
}

uint32_t UpdateXmlData(CVovInterface* intf, const char* name, ST_INTERFACE_XML_DATA* settings) {
    if (!settings) return Exit(intf, name, kCodeFail);
    StructArg arg(settings, 34, 1, kSourceFile);
    uint32_t rc = arg.Begin();
    if (rc) return Exit(nullptr, name, rc);
    rc = RegistrySetInterfaceXmlData(intf->handle, arg.As<ST_INTERFACE_XML_DATA>(), intf);
    arg.Finish();
    return Exit(intf, name, rc);
}

}  // namespace

// Creates and saves an interface, loading the existing configuration first so that the ID is
// checked against the stored ones. All three pointers are required. On failure the variable behind
// hInt keeps its value, and the exit line is written without an interface.
ZEPLINK_API uint32_t FP3_CreateInterface(uint32_t* hInt, const char* id, uint8_t isDefault,
                                         ST_INTERFACE_XML_DATA* settings) {
    static const char name[] = "FP3_CreateInterface";
    EntryWithHandle(nullptr, name, hInt ? *hInt : 0);
    if (!hInt || !id || !settings) return Exit(nullptr, name, kCodeFail);
    StructArg arg(settings, 34, 1, kSourceFile);
    uint32_t rc = arg.Begin();
    if (rc) return Exit(nullptr, name, rc);
    rc = RegistryCreateInterface(hInt, id, isDefault, arg.As<ST_INTERFACE_XML_DATA>(), 1, 1);
    CVovInterface* intf = nullptr;
    if (rc == 0) {
        uint32_t pc;
        // Running the prologue on the new handle fetches the record for the log lines and also
        // settles the new calling style, as with any plain handle.
        intf = PrologueByHandle(*hInt, name, &pc);
        if (!intf) return pc;  // the copy is released by the holder
    }
    arg.Finish();
    VOV_TRACE(intf, FUNCTION, "hInt:%016llX", static_cast<unsigned long long>(*hInt));
    return Exit(intf, name, rc);
}

// The value returned and logged is the number of interfaces, not an error code. No prologue runs,
// so this call does not settle the calling style.
ZEPLINK_API uint32_t FP3_GetInterfaceHandleList(uint32_t* handles, uint32_t max) {
    static const char name[] = "FP3_GetInterfaceHandleList";
    EntryPlain(nullptr, name);
    uint32_t n = RegistryGetInterfaceHandleList(handles, max);
    return Exit(nullptr, name, n);
}

ZEPLINK_API uint32_t FP3_GetInterfaceID(uint32_t hInt, char* id, uint32_t size) {
    static const char name[] = "FP3_GetInterfaceID";
    uint32_t rc;
    CVovInterface* intf = PrologueByHandle(hInt, name, &rc);
    if (!intf) return rc;
    EntryWithHandle(intf, name, hInt);
    // A null buffer or a size of 0 is not an error; nothing is copied and the call still returns
    // 0.
    if (id && size > 0) CopyStringBounded(id, intf->id, size);
    return Exit(intf, name, 0);
}

ZEPLINK_API uint32_t FP3_GetInterfaceHandleByID(uint32_t* hInt, const char* id) {
    static const char name[] = "FP3_GetInterfaceHandleByID";
    uint32_t h = RegistryGetInterfaceHandle(id);
    // Written before the prologue runs, so an unknown ID leaves 0 in the caller's variable along
    // with the error code.
    if (hInt) *hInt = h;
    uint32_t rc;
    CVovInterface* intf = RunHandlePrologue(h, name, &rc, kSourceFile, __LINE__);
    if (!intf) return rc;
    EntryWithHandle(intf, name, h);
    return Exit(intf, name, 0);
}

ZEPLINK_API uint32_t FP3_RemoveInterfaceByID(const char* id) {
    // Finding the ID and removing the record happen under separate lock holds. Passing the record
    // itself makes the removal fail with the handle error if the slot has changed in between.
    return WithInterface(ById(id), "FP3_RemoveInterfaceByID", true, [](CVovInterface* i, const char* n) {
        return Exit(i, n, RegistryRemoveInterface(i->handle, i));
    });
}

ZEPLINK_API uint32_t FP3_RemoveInterfaceByHandle(uint32_t hInt) {
    return WithInterface(hInt, "FP3_RemoveInterfaceByHandle", true, [](CVovInterface* i, const char* n) {
        return Exit(i, n, RegistryRemoveInterface(i->handle, i));
    });
}

ZEPLINK_API uint32_t FP3_GetInterfaceXmlDataByID(const char* id, ST_INTERFACE_XML_DATA* settings) {
    return WithInterface(ById(id), "FP3_GetInterfaceXmlDataByID", false,
                         [settings](CVovInterface* i, const char* n) { return GetXmlData(i, n, settings); });
}

ZEPLINK_API uint32_t FP3_GetInterfaceXmlDataByHandle(uint32_t hInt, ST_INTERFACE_XML_DATA* settings) {
    return WithInterface(hInt, "FP3_GetInterfaceXmlDataByHandle", true,
                         [settings](CVovInterface* i, const char* n) { return GetXmlData(i, n, settings); });
}

ZEPLINK_API uint32_t FP3_UpdateInterfaceXmlDataByID(const char* id, ST_INTERFACE_XML_DATA* settings) {
    return WithInterface(ById(id), "FP3_UpdateInterfaceXmlDataByID", false,
                         [settings](CVovInterface* i, const char* n) { return UpdateXmlData(i, n, settings); });
}

ZEPLINK_API uint32_t FP3_UpdateInterfaceXmlDataByHandle(uint32_t hInt,
                                                        ST_INTERFACE_XML_DATA* settings) {
    return WithInterface(hInt, "FP3_UpdateInterfaceXmlDataByHandle", true,
                         [settings](CVovInterface* i, const char* n) { return UpdateXmlData(i, n, settings); });
}

ZEPLINK_API uint32_t FP3_SetDefaultInterfaceByID(const char* id) {
    return WithInterface(ById(id), "FP3_SetDefaultInterfaceByID", true, [](CVovInterface* i, const char* n) {
        return Exit(i, n, RegistrySetInterfaceDefault(i->handle, i));
    });
}

ZEPLINK_API uint32_t FP3_SetInterfaceDefaultByHandle(uint32_t hInt) {
    return WithInterface(hInt, "FP3_SetInterfaceDefaultByHandle", true, [](CVovInterface* i, const char* n) {
        return Exit(i, n, RegistrySetInterfaceDefault(i->handle, i));
    });
}

ZEPLINK_API uint32_t FP3_GetGlobalXmlData(ST_GLOBAL_XML_DATA* settings) {
    static const char name[] = "FP3_GetGlobalXmlData";
    EntryPlain(nullptr, name);
    if (!settings) return Exit(nullptr, name, kCodeFail);
    StructArg arg(settings, 35, 1, kSourceFile);
    uint32_t rc = arg.Begin();
    if (rc) return Exit(nullptr, name, rc);
    ST_GLOBAL_XML_DATA g = GetGlobalSettingsSnapshot();
    ST_GLOBAL_XML_DATA* w = arg.As<ST_GLOBAL_XML_DATA>();
    // The fields are set one by one, so the rest of the caller's record, such as its header, keeps
    // its content.
    w->IsCheckStructVersion = g.IsCheckStructVersion;
    w->LogFileSize = g.LogFileSize;
    memcpy(w->LogPath, g.LogPath, sizeof w->LogPath);
    arg.Finish();
    return Exit(nullptr, name, 0);
}

ZEPLINK_API uint32_t FP3_UpdateGlobalXmlData(ST_GLOBAL_XML_DATA* settings) {
    static const char name[] = "FP3_UpdateGlobalXmlData";
    EntryPlain(nullptr, name);
    if (!settings) return Exit(nullptr, name, kCodeFail);
    StructArg arg(settings, 35, 1, kSourceFile);
    uint32_t rc = arg.Begin();
    if (rc) return Exit(nullptr, name, rc);
    rc = RegistrySetGlobalXmlData(arg.As<ST_GLOBAL_XML_DATA>());
    arg.Finish();
    return Exit(nullptr, name, rc);
}

// Has to come before any call that loads the configuration, which includes the exports that work
// on interfaces. Returns 0 when the path was stored and 1 when it came too late.
ZEPLINK_API uint32_t SetXmlFilePath(const char* path) { return RegistrySetXmlFilePath(path); }

ZEPLINK_API char* GetXmlFilePath(char* buffer) {
    if (!buffer) return buffer;
    // Copies a fixed 4096 bytes however short the path is, so the caller's buffer must be at least
    // that large.
    memcpy(buffer, RegistryGetXmlFilePath(), 4096);
    return buffer;
}
