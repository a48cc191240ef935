// Configuration file: what goes into the XML document and what is taken out.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "CMyXML.h"
#include "VovPlatform.h"
#include "VovRegistry.h"
#include "VovTrace.h"
#include "VovUtil.h"

static const char kSourceFile[] = "Common/Src/VovInterface";

namespace {

using Element = CMyXML::CMyNodeComplex;

// The 14 keyed switches in byte order, with their defaults.
struct SwitchKey {
    const char* key;
    int byte;
    uint8_t def;
};
const SwitchKey kSwitchKeys[] = {
    {"LogPrintToFileOpen", LogPrintToFileOpen, 1},
    {"LogGeneralOpen", LogGeneralOpen, 1},
    {"LogFunctionOpen", LogFunctionOpen, 1},
    {"LogSecurityOpen", LogSecurityOpen, 0},
    {"LogCommOpen", LogCommOpen, 1},
    {"LogExtDevOpen", LogExtDevOpen, 1},
    {"LogJsonOpen", LogJsonOpen, 1},
    {"LogJsonDataOpen", LogJsonDataOpen, 0},
    {"LogZad3TagsOpen", LogZad3TagsOpen, 0},
    {"LogThreadOpen", LogThreadOpen, 0},
    {"LogPrintTimeOpen", LogPrintTimeOpen, 1},
    {"LogPrintTypeOpen", LogPrintTypeOpen, 1},
    {"LogPrintSourceFileOpen", LogPrintSourceFileOpen, 0},
    {"LogPrintSourceLineOpen", LogPrintSourceLineOpen, 0},
};

// The fields of the interface settings in record order.
enum class FieldKind { U8, U32, Flag, Text };
struct FieldDesc {
    const char* name;
    FieldKind kind;
    size_t offset;
    size_t size;  // room of a text field
};
#define F(n, k) {#n, FieldKind::k, offsetof(ST_INTERFACE_XML_DATA, n), sizeof(ST_INTERFACE_XML_DATA::n)}
const FieldDesc kFields[] = {
    F(RetryCounter, U8),   F(IpRetryCount, U8),          F(AckTimeOut, U32),
    F(CommTimeOut, U32),   F(InterCharacterTimeOut, U32), F(PortName, Text),
    F(BaudRate, U32),      F(ByteSize, U32),              F(fParity, U32),
    F(Parity, U32),        F(StopBit, U32),               F(IsTcpConnection, Flag),
    F(IP, Text),           F(Port, U32),                  F(IsTcpKeepAlive, Flag),
};
#undef F

const char* TrueFalse(uint8_t v) { return v ? "TRUE" : "FALSE"; }

// Text of an element's first child, or null when it has none.
const char* FirstChildText(Element* e) {
    CMyXML::CMyNode* c = e->GetChild(0);
    return c ? c->GetText() : nullptr;
}

void AddSimple(CMyXML& doc, Element* parent, const char* name, const char* text) {
    Element* e = doc.AddElement(parent, name);
    doc.AddNode(e, text, true);
}

void AddNumber(CMyXML& doc, Element* parent, const char* name, int32_t v) {
    char buf[16];
    snprintf(buf, sizeof buf, "%d", v);
    AddSimple(doc, parent, name, buf);
}

void WriteDll(CMyXML& doc, Element* zep, const ST_GLOBAL_XML_DATA& g) {
    Element* dll = doc.AddElement(zep, "DLL");
    AddSimple(doc, dll, "IsCheckStructVersion", TrueFalse(g.IsCheckStructVersion));
    char path[sizeof g.LogPath];
    CopyStringBounded(path, g.LogPath, sizeof path);
    AddSimple(doc, dll, "LogPath", path);
    AddNumber(doc, dll, "LogFileSize", g.LogFileSize);
}

void WriteLog(CMyXML& doc, Element* zep, const uint8_t* sw) {
    Element* log = doc.AddElement(zep, "LOG");
    for (const SwitchKey& k : kSwitchKeys) AddSimple(doc, log, k.key, TrueFalse(sw[k.byte]));
}

void WriteInterface(CMyXML& doc, Element* zep, const char* id, bool isDefault,
                    const ST_INTERFACE_XML_DATA& s) {
    Element* e = doc.AddElement(zep, "INTERFACE");
    doc.AddAttribute(e, "ID", id);
    if (isDefault) doc.AddAttribute(e, "DEFAULT", "TRUE");
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&s);
    for (const FieldDesc& f : kFields) {
        const uint8_t* p = base + f.offset;
        switch (f.kind) {
        case FieldKind::U8: AddNumber(doc, e, f.name, *p); break;
        case FieldKind::U32: {
            int32_t v;
            memcpy(&v, p, 4);
            AddNumber(doc, e, f.name, v);
            break;
        }
        case FieldKind::Flag: AddSimple(doc, e, f.name, TrueFalse(*p)); break;
        case FieldKind::Text: {
            std::string t(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), f.size));
            AddSimple(doc, e, f.name, t.c_str());
            break;
        }
        }
    }
}

Element* NewDocument(CMyXML& doc) {
    doc.Clear();
    Element* root = doc.AddElement(nullptr, "XML");
    return doc.AddElement(root, "ZEP");
}

// True when the value, written as the file writes it (an attribute or an
// element's text), reads back as it is (a text trimmed, as the reader
// trims). A value cut to its field may have lost the closing half of a
// quoted part, and nothing in the file is escaped: written as it is, it
// would make the whole file unreadable at the next start.
bool ReadsBack(const char* value, bool attribute) {
    CMyXML doc;
    Element* v = doc.AddElement(doc.AddElement(nullptr, "XML"), "V");
    if (attribute)
        doc.AddAttribute(v, "ID", value);
    else
        doc.AddNode(v, value, true);
    std::string bytes;
    CMyXML back;
    if (!doc.SaveToString(bytes) || !back.LoadFromBuffer(bytes.data(), bytes.size())) return false;
    CMyXML::CMyFinder finder(&back);
    Element* read = finder.FindFirst("V");
    if (!read) return false;
    if (attribute) {
        const CMyXML::CMyAttribute* a = read->GetAttribute(0);
        return read->GetAttributeCount() == 1 && a->value.Equals(value);
    }
    CMyXML::CMyString want(value);
    want.Trim();
    const char* text = FirstChildText(read);
    if (want.IsEmpty()) return read->GetChildCount() == 0;
    return read->GetChildCount() == 1 && text && want.Equals(text);
}

// Copies a text read from the file into its field (at most size - 1
// characters); false, with the field untouched, when what it stores would
// not read back.
bool CopyReadableText(char* field, size_t size, const char* text) {
    std::string stored(text, strnlen(text, size - 1));
    if (!ReadsBack(stored.c_str(), false)) return false;
    memset(field, 0, size);
    memcpy(field, stored.data(), stored.size());
    return true;
}

// Calls f(child, text) for each child element that has a first child, in
// order: an empty element leaves its default in place.
template <typename F>
void ForEachValue(Element* e, F f) {
    for (uint32_t i = 0; i < e->GetChildCount(); ++i) {
        CMyXML::CMyNode* n = e->GetChild(i);
        if (n->IsText()) continue;
        Element* c = static_cast<Element*>(n);
        const char* t = FirstChildText(c);
        if (t) f(c, t);
    }
}

void ReadDllElement(Element* dll, ST_GLOBAL_XML_DATA* g) {
    DefaultGlobalSettings(g);
    ForEachValue(dll, [g](Element* c, const char* t) {
        if (c->Name().Equals("IsCheckStructVersion")) {
            g->IsCheckStructVersion = strcmp(t, "TRUE") == 0 ? 1 : 0;
        } else if (c->Name().Equals("LogFileSize")) {
            int32_t v = DecimalTextToInt32(t);
            g->LogFileSize = v < 1000000 ? 1000000 : v;
        } else if (c->Name().Equals("LogPath")) {
            CopyReadableText(g->LogPath, sizeof g->LogPath, t);
        }
    });
}

void ReadLogElement(Element* log, uint8_t* sw) {
    DefaultLogSwitches(sw);
    ForEachValue(log, [sw](Element* c, const char* t) {
        for (const SwitchKey& k : kSwitchKeys)
            if (c->Name().Equals(k.key)) sw[k.byte] = strcmp(t, "TRUE") == 0 ? 1 : 0;
    });
}

void ReadInterfaceElement(CVovInterfaceRegistry* r, Element* e, uint8_t* sw, bool* hasLog) {
    ST_INTERFACE_XML_DATA s;
    DefaultInterfaceSettings(&s);
    char id[128] = {};
    bool isDefault = false;
    for (uint32_t i = 0; i < e->GetAttributeCount(); ++i) {
        const CMyXML::CMyAttribute* a = e->GetAttribute(i);
        if (a->name.Equals("ID")) {
            CopyStringBounded(id, a->value.Text(), sizeof id);
        } else if (a->name.Equals("DEFAULT") && a->value.Equals("TRUE")) {
            isDefault = true;
        }
    }
    if (!id[0]) return;
    // An ID that, stored cut to 14 characters, would not read back.
    char storedId[15];
    CopyStringBounded(storedId, id, sizeof storedId);
    if (!ReadsBack(storedId, true)) return;
    uint8_t* base = reinterpret_cast<uint8_t*>(&s);
    ForEachValue(e, [base, sw, hasLog](Element* c, const char* t) {
        if (c->Name().Equals("LOG")) {
            ReadLogElement(c, sw);
            *hasLog = true;
            return;
        }
        for (const FieldDesc& f : kFields) {
            if (!c->Name().Equals(f.name)) continue;
            uint8_t* p = base + f.offset;
            switch (f.kind) {
            case FieldKind::U8: *p = static_cast<uint8_t>(DecimalTextToInt32(t)); break;
            case FieldKind::U32: {
                int32_t v = DecimalTextToInt32(t);
                memcpy(p, &v, 4);
                break;
            }
            case FieldKind::Flag: *p = strcmp(t, "TRUE") == 0 ? 1 : 0; break;
            case FieldKind::Text: CopyReadableText(reinterpret_cast<char*>(p), f.size, t); break;
            }
        }
    });
    r->CreateInterface(nullptr, id, isDefault ? 1 : 0, &s, 0, 0);
}

}  // namespace

void DefaultInterfaceSettings(ST_INTERFACE_XML_DATA* s) {
    memset(s, 0, sizeof *s);
    s->RetryCounter = 3;
    s->IpRetryCount = 3;
    s->AckTimeOut = 3000;
    s->CommTimeOut = 90000;
    s->InterCharacterTimeOut = 100;
    CopyStringBounded(s->PortName, "\\\\.\\COM1", sizeof s->PortName);
    s->BaudRate = 115200;
    s->ByteSize = 8;
    CopyStringBounded(s->IP, "127.0.0.1", sizeof s->IP);
    s->Port = 7500;
}

void DefaultGlobalSettings(ST_GLOBAL_XML_DATA* g) {
    uint32_t stamp = g->StructSize;
    memset(g, 0, sizeof *g);
    g->StructSize = stamp;
    g->IsCheckStructVersion = 1;
    g->LogFileSize = 5000000;
}

void DefaultLogSwitches(uint8_t sw[kLogSwitchCount]) {
    memset(sw, 0, kLogSwitchCount);
    for (const SwitchKey& k : kSwitchKeys) sw[k.byte] = k.def;
}

bool IsStorableXmlText(const char* text) {
    if (!text) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    // The reader trims blanks around a value.
    if (*p == ' ') return false;
    for (; *p; ++p) {
        if (*p == '<' || *p == '>' || *p == '"' || *p == '&' || *p < 0x20 || *p == 0x7F) return false;
        if (*p == ' ' && !p[1]) return false;
    }
    return true;
}

std::string CVovInterfaceRegistry::ResolveXmlFilePath() {
    std::string p(xmlFilePath);
    if (p.find(".INI") != std::string::npos) {
        std::string out;
        size_t pos = 0, hit;
        while ((hit = p.find(".INI", pos)) != std::string::npos) {
            out.append(p, pos, hit - pos);
            out += ".XML";
            pos = hit + 4;
        }
        out.append(p, pos, std::string::npos);
        CopyStringBounded(xmlFilePath, out.c_str(), sizeof xmlFilePath);
        return out;
    }
    if (p.find(".XML") != std::string::npos) return p;
    if (!p.empty() && p.back() != '/' && p.back() != '\\') p += '/';
    return p + "ZEP.XML";
}

bool ReadConfigurationFile(CVovInterfaceRegistry* r, const std::string& file) {
    CMyXML doc;
    if (!doc.Load(file.c_str())) return false;
    CMyXML::CMyFinder finder(&doc);
    Element* zep = finder.FindFirst("ZEP");
    // A file without ZEP (a renamed or mistyped root) may still hold
    // someone's interfaces: it did not load, so the first save keeps a copy
    // of it instead of replacing it with an empty registry.
    if (!zep) return false;
    uint8_t accumulated[kLogSwitchCount] = {};
    bool anyOwnLog = false;
    for (uint32_t i = 0; i < zep->GetChildCount(); ++i) {
        CMyXML::CMyNode* n = zep->GetChild(i);
        if (n->IsText()) continue;
        Element* c = static_cast<Element*>(n);
        if (c->Name().Equals("DLL")) {
            ReadDllElement(c, &r->global);
        } else if (c->Name().Equals("LOG")) {
            ReadLogElement(c, r->switches);
        } else if (c->Name().Equals("INTERFACE")) {
            uint8_t own[kLogSwitchCount] = {};
            bool hasLog = false;
            ReadInterfaceElement(r, c, own, &hasLog);
            if (hasLog) {
                anyOwnLog = true;
                for (int b = 0; b < kLogSwitchCount; ++b) accumulated[b] |= own[b];
            }
        }
    }
    if (anyOwnLog)
        for (int b = 0; b < kLogSwitchCount; ++b) r->switches[b] |= accumulated[b];
    return true;
}

bool WriteDefaultConfigurationFile(const std::string& file) {
    CMyXML doc;
    Element* zep = NewDocument(doc);
    ST_GLOBAL_XML_DATA g{};
    DefaultGlobalSettings(&g);
    uint8_t sw[kLogSwitchCount];
    DefaultLogSwitches(sw);
    ST_INTERFACE_XML_DATA s;
    DefaultInterfaceSettings(&s);
    WriteDll(doc, zep, g);
    WriteLog(doc, zep, sw);
    WriteInterface(doc, zep, "COM1", true, s);
    return doc.Save(file.c_str());
}

bool WriteConfigurationFile(CVovInterfaceRegistry* r, const std::string& file) {
    CMyXML doc;
    Element* zep = NewDocument(doc);
    WriteDll(doc, zep, r->global);
    WriteLog(doc, zep, r->switches);
    for (uint32_t i = 0; i < r->capacity; ++i) {
        CVovInterface* rec = r->slots[i];
        if (rec) WriteInterface(doc, zep, rec->id, rec->isDefault == 1, rec->settings);
    }
    return doc.Save(file.c_str());
}

namespace {

// Copies a file that did not load to "<file>.damaged-YYYYMMDD-hhmmss" (with
// "-2", "-3"... when that name is taken) and names both in the log; false
// when no copy could be made.
bool KeepDamagedFile(const std::string& file) {
    vovplat::LocalTime t;
    vovplat::GetLocalTime(&t);
    char stamp[32];
    snprintf(stamp, sizeof stamp, ".damaged-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
             t.minute, t.second);
    for (int n = 1; n <= 100; ++n) {
        // snprintf, not std::to_string: that would keep the library from unloading.
        char suffix[8] = "";
        if (n > 1) snprintf(suffix, sizeof suffix, "-%d", n);
        std::string kept = file + stamp + suffix;
        if (vovplat::FileExists(kept)) continue;
        if (vovplat::CopyFileExclusive(file, kept)) {
            VOV_TRACE(nullptr, GENERAL, "XML file %s could not be loaded; kept as %s before it is replaced",
                      file.c_str(), kept.c_str());
            return true;
        }
        if (vovplat::LastError() != EEXIST) break;
    }
    VOV_TRACE(nullptr, GENERAL, "XML file %s could not be loaded nor kept; it is not replaced", file.c_str());
    return false;
}

// The process id in a name "<file>.tmp<pid>.<ms>" a save leaves when it is
// killed before its rename; 0 for any other name.
long SaveLeftoverPid(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    const char* p = name.c_str() + prefix.size();
    long pid = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9' && pid < 0x7FFFFFFF) pid = pid * 10 + (*p++ - '0');
    if (p == digits || *p++ != '.' || !*p) return 0;
    for (; *p; ++p)
        if (*p < '0' || *p > '9') return 0;
    return pid;
}

// Removes what killed saves of this file left, but never the temporary
// file of a process that still runs: it may be writing it right now.
void RemoveSaveLeftovers(const std::string& file) {
    size_t slash = file.find_last_of('/');
    std::string dir = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    std::string prefix = (slash == std::string::npos ? file : file.substr(slash + 1)) + ".tmp";
    for (const std::string& name : vovplat::ListFiles(dir, "*.tmp*")) {
        long pid = SaveLeftoverPid(name, prefix);
        if (pid > 0 && !vovplat::ProcessRunning(pid)) vovplat::RemoveFile(dir + name);
    }
}

}  // namespace

uint32_t CVovInterfaceRegistry::SaveConfiguration() {
    std::string file = ResolveXmlFilePath();
    // Not loaded yet, so an existing file is one that did not load: it is
    // never replaced before a copy of it is kept.
    if (!loaded && vovplat::FileExists(file) && !KeepDamagedFile(file)) return DLL_RETCODE_XML_FILE_ERROR;
    return WriteConfigurationFile(this, file) ? 0 : DLL_RETCODE_XML_FILE_ERROR;
}

uint8_t CVovInterfaceRegistry::EnsureConfigurationLoaded() {
    CVovAutoLock hold(&lock);
    if (loaded) return 1;
    std::string file = ResolveXmlFilePath();
    if (!ReadConfigurationFile(this, file)) {
        // A file that exists but does not load is not replaced by the
        // default file; until one loads, the settings are those a missing
        // file gives, so the library logs and a later save keeps logging.
        if (vovplat::FileExists(file)) {
            if (!damagedDefaultsTaken) {
                damagedDefaultsTaken = 1;
                DefaultGlobalSettings(&global);
                DefaultLogSwitches(switches);
                NoteLogSettingsChanged();
            }
            return 0;
        }
        if (!WriteDefaultConfigurationFile(file)) return 0;
        if (!ReadConfigurationFile(this, file)) return 0;
    }
    RemoveSaveLeftovers(file);
    // Set before the save and the dump: their trace lines consult the registry.
    loaded = 1;
    NoteLogSettingsChanged();
    SaveConfiguration();
    DumpConfiguration(this);
    return 1;
}

void DumpConfiguration(CVovInterfaceRegistry* r) {
    VOV_TRACE(nullptr, GENERAL, "XML Path : %s", r->xmlFilePath);
    VOV_TRACE(nullptr, GENERAL, "IsCheckStructVersion : %s", TrueFalse(r->global.IsCheckStructVersion));
    VOV_TRACE(nullptr, GENERAL, "LogFileSize : %d", r->global.LogFileSize);
    char path[sizeof r->global.LogPath];
    CopyStringBounded(path, r->global.LogPath, sizeof path);
    VOV_TRACE(nullptr, GENERAL, "LogPath : %s", path);
    std::string flags;
    for (const SwitchKey& k : kSwitchKeys) {
        flags += k.key;
        flags += ':';
        flags += TrueFalse(r->switches[k.byte]);
        flags += ", ";
    }
    VOV_TRACE(nullptr, GENERAL, "Debug Flags = %s", flags.c_str());
    for (uint32_t i = 0; i < r->capacity; ++i) {
        CVovInterface* rec = r->slots[i];
        if (!rec) continue;
        const ST_INTERFACE_XML_DATA& s = rec->settings;
        VOV_TRACE(nullptr, GENERAL, "Interface : ID=%s (Default=%s)", rec->id, TrueFalse(rec->isDefault));
        char port[sizeof s.PortName], ip[sizeof s.IP];
        CopyStringBounded(port, s.PortName, sizeof port);
        CopyStringBounded(ip, s.IP, sizeof ip);
        VOV_TRACE(nullptr, GENERAL,
                  "Interface Data = RetryCounter:%d, IpRetryCount:%d, AckTimeOut:%d, CommTimeOut:%d, "
                  "InterCharacterTimeOut:%d, PortName:%s, BaudRate:%d, ByteSize:%d, fParity:%d, "
                  "Parity:%d, StopBit:%d, IsTcpConnection:%s, IP:%s, Port:%d, IsTcpKeepAlive:%s, ",
                  s.RetryCounter, s.IpRetryCount, static_cast<int>(s.AckTimeOut),
                  static_cast<int>(s.CommTimeOut), static_cast<int>(s.InterCharacterTimeOut), port,
                  static_cast<int>(s.BaudRate), static_cast<int>(s.ByteSize),
                  static_cast<int>(s.fParity), static_cast<int>(s.Parity),
                  static_cast<int>(s.StopBit), TrueFalse(s.IsTcpConnection), ip,
                  static_cast<int>(s.Port), TrueFalse(s.IsTcpKeepAlive));
    }
}
