// The process-wide registry of interfaces (shared by the registry operations
// and the configuration file reader/writer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VovCriticalSection.h"
#include "VovInterface.h"

class CVovInterfaceRegistry {
public:
    uint32_t count = 0;
    uint32_t capacity = 0;
    CVovInterface** slots = nullptr;
    uint8_t loaded = 0;
    ST_GLOBAL_XML_DATA global{};          // StructSize unused (0)
    uint8_t switches[kLogSwitchCount] = {};
    CVovCriticalSection lock;
    uint8_t apiStyle = UndecidedStyle;
    char xmlFilePath[4096] = {};
    // Records of removed interfaces: never freed, since callers that found
    // them before the removal may still use them.
    std::vector<CVovInterface*> retired;
    // A file that exists but did not load gave the defaults once (until
    // then the registry holds zeros, which log nothing).
    uint8_t damagedDefaultsTaken = 0;

    // Loads the configuration when not yet done (caller holds the lock).
    uint8_t EnsureConfigurationLoaded();
    uint32_t SaveConfiguration();
    std::string ResolveXmlFilePath();
    uint32_t CreateInterface(uint32_t* handleOut, const char* id, uint8_t isDefault,
                             const ST_INTERFACE_XML_DATA* settings, uint8_t save, uint8_t load);
};

// Created on first use, never destroyed.
CVovInterfaceRegistry* Registry();

// Configuration file (VovConfig.cpp); all run under the registry lock.
bool ReadConfigurationFile(CVovInterfaceRegistry* r, const std::string& file);
bool WriteDefaultConfigurationFile(const std::string& file);
bool WriteConfigurationFile(CVovInterfaceRegistry* r, const std::string& file);
void DumpConfiguration(CVovInterfaceRegistry* r);
// Defaults of the records and switches.
void DefaultInterfaceSettings(ST_INTERFACE_XML_DATA* s);
void DefaultGlobalSettings(ST_GLOBAL_XML_DATA* g);
void DefaultLogSwitches(uint8_t sw[kLogSwitchCount]);
// True when the text can be written to the configuration file and read back
// unchanged (no < > " & and no control characters, no blank at either end).
bool IsStorableXmlText(const char* text);
