/* ZepLink: interfaces, settings and library-level exports. */
#ifndef ZEPLINK_SETTINGS_H
#define ZEPLINK_SETTINGS_H

#include "ZepLinkBase.h"


/* Connection settings of one interface (StructTypeCode 34). */
typedef struct ST_INTERFACE_XML_DATA {
    uint32_t StructSize;            /* 328, or 0 for the current layout */
    uint8_t RetryCounter;           /* send and receive attempts (default 3) */
    uint8_t IpRetryCount;           /* TCP connection attempts (default 3) */
    uint8_t _pad6[2];
    uint32_t AckTimeOut;            /* ms to wait for each acknowledgement (default 3000) */
    uint32_t CommTimeOut;           /* ms to wait for each pairing package (default 90000) */
    uint32_t InterCharacterTimeOut; /* ms between the bytes of an answer (default 100) */
    char PortName[260];             /* serial: a device path, or COMn / \\.\COMn for /dev/ttyS(n-1) */
    uint32_t BaudRate;
    uint32_t ByteSize;
    uint32_t fParity;
    uint32_t Parity;
    uint32_t StopBit;
    uint8_t IsTcpConnection;        /* 1: TCP to IP:Port, 0: the serial port */
    char IP[16];                    /* dotted IPv4 address */
    uint8_t _pad317[3];
    uint32_t Port;                  /* TCP port */
    uint8_t IsTcpKeepAlive;
    uint8_t _pad325[3];
} ST_INTERFACE_XML_DATA;

/* Global settings (StructTypeCode 35). */
typedef struct ST_GLOBAL_XML_DATA {
    uint32_t StructSize;            /* 272, or 0 for the current layout */
    uint8_t IsCheckStructVersion;
    uint8_t _pad5[3];
    int32_t LogFileSize;
    char LogPath[260];
} ST_GLOBAL_XML_DATA;


ZEPLINK_ASSERT_SIZE(ST_INTERFACE_XML_DATA, 328);
ZEPLINK_ASSERT_OFFSET(ST_INTERFACE_XML_DATA, RetryCounter, 4);
ZEPLINK_ASSERT_OFFSET(ST_INTERFACE_XML_DATA, IpRetryCount, 5);
ZEPLINK_ASSERT_OFFSET(ST_INTERFACE_XML_DATA, AckTimeOut, 8);
ZEPLINK_ASSERT_OFFSET(ST_INTERFACE_XML_DATA, CommTimeOut, 12);
ZEPLINK_ASSERT_OFFSET(ST_INTERFACE_XML_DATA, InterCharacterTimeOut, 16);
ZEPLINK_ASSERT_OFFSET(ST_INTERFACE_XML_DATA, PortName, 20);
ZEPLINK_ASSERT_OFFSET(ST_INTERFACE_XML_DATA, BaudRate, 280);
ZEPLINK_ASSERT_OFFSET(ST_INTERFACE_XML_DATA, ByteSize, 284);
ZEPLINK_ASSERT_OFFSET(ST_INTERFACE_XML_DATA, fParity, 288);
ZEPLINK_ASSERT_OFFSET(ST_INTERFACE_XML_DATA, Parity, 292);
ZEPLINK_ASSERT_OFFSET(ST_INTERFACE_XML_DATA, StopBit, 296);
ZEPLINK_ASSERT_OFFSET(ST_INTERFACE_XML_DATA, IsTcpConnection, 300);
ZEPLINK_ASSERT_OFFSET(ST_INTERFACE_XML_DATA, IP, 301);
ZEPLINK_ASSERT_OFFSET(ST_INTERFACE_XML_DATA, Port, 320);
ZEPLINK_ASSERT_OFFSET(ST_INTERFACE_XML_DATA, IsTcpKeepAlive, 324);
ZEPLINK_ASSERT_SIZE(ST_GLOBAL_XML_DATA, 272);
ZEPLINK_ASSERT_OFFSET(ST_GLOBAL_XML_DATA, IsCheckStructVersion, 4);
ZEPLINK_ASSERT_OFFSET(ST_GLOBAL_XML_DATA, LogFileSize, 8);
ZEPLINK_ASSERT_OFFSET(ST_GLOBAL_XML_DATA, LogPath, 12);

/* Interfaces and settings. A refused value (an ID or text that the
 * configuration file cannot hold: it contains < > " & or a control
 * character, or begins or ends with a blank) gives 0xF036 and a log line,
 * nothing is changed. A configuration file that exists but does not load
 * (it is cut, or it parses but holds no ZEP element) is kept beside it as
 * <file>.damaged-YYYYMMDD-hhmmss before the first save replaces it (no copy,
 * no replace: 0xF036). */
/* Adds an interface with these settings, saves the file and sets *hInt to
 * its handle; isDefault 1 makes it the only default. 0xF037: the ID exists;
 * 0xF036: the file cannot be written (nothing is added). In an old-style
 * process the interface is added but the result is 0xF033. */
ZEPLINK_API uint32_t FP3_CreateInterface(uint32_t *hInt, const char *id, uint8_t isDefault,
                                         ST_INTERFACE_XML_DATA *settings);
/* Up to max handles in slot order; returns the number of interfaces, which may exceed max. */
ZEPLINK_API uint32_t FP3_GetInterfaceHandleList(uint32_t *handles, uint32_t max);
/* The interface's ID, at most size - 1 characters and a terminator. */
ZEPLINK_API uint32_t FP3_GetInterfaceID(uint32_t hInt, char *id, uint32_t size);
/* The handle of the interface with this ID; 0 and 0xF035 when there is none
 * (0xF035 for an unknown ID holds for every ByID export). */
ZEPLINK_API uint32_t FP3_GetInterfaceHandleByID(uint32_t *hInt, const char *id);
/* Closes the interface's connection and removes it; 0xF036 when the file
 * cannot be written (the removal stands). */
ZEPLINK_API uint32_t FP3_RemoveInterfaceByID(const char *id);
ZEPLINK_API uint32_t FP3_RemoveInterfaceByHandle(uint32_t hInt);
/* The interface's connection settings into the record. */
ZEPLINK_API uint32_t FP3_GetInterfaceXmlDataByID(const char *id, ST_INTERFACE_XML_DATA *settings);
ZEPLINK_API uint32_t FP3_GetInterfaceXmlDataByHandle(uint32_t hInt, ST_INTERFACE_XML_DATA *settings);
/* Replaces the connection settings, used from the interface's next exchange;
 * 0xF036 when the file cannot be written (the new settings stay in memory). */
ZEPLINK_API uint32_t FP3_UpdateInterfaceXmlDataByID(const char *id, ST_INTERFACE_XML_DATA *settings);
ZEPLINK_API uint32_t FP3_UpdateInterfaceXmlDataByHandle(uint32_t hInt, ST_INTERFACE_XML_DATA *settings);
/* Makes the interface the only default; 0xF036 when the file cannot be
 * written (the previous default is kept). */
ZEPLINK_API uint32_t FP3_SetDefaultInterfaceByID(const char *id);
ZEPLINK_API uint32_t FP3_SetInterfaceDefaultByHandle(uint32_t hInt);
/* The global settings (IsCheckStructVersion, LogFileSize, LogPath); the
 * update takes effect with the next export and the next log line, 0xF036
 * when the file cannot be written. */
ZEPLINK_API uint32_t FP3_GetGlobalXmlData(ST_GLOBAL_XML_DATA *settings);
ZEPLINK_API uint32_t FP3_UpdateGlobalXmlData(ST_GLOBAL_XML_DATA *settings);
/* Where the configuration file is: a directory (of ZEP.XML) or a file name
 * (".INI" is read as ".XML"). Only before any other call (see ZepLink.h):
 * 0 stored, 1 refused because the configuration is already loaded. */
ZEPLINK_API uint32_t SetXmlFilePath(const char *path);
/* The configuration path as stored. The buffer must hold 4096 bytes. */
ZEPLINK_API char *GetXmlFilePath(char *buffer);

/* Library-level exports. None of them talks to an ECR or reports a failure;
 * each writes to the log, so each loads the configuration. */
/* The build stamp, ten digits YYMMDDhhmm, into version; returns 0. */
ZEPLINK_API uint32_t VOD_GetDllVersion(char *version);           /* at least 11 bytes */
/* "v16r29", at most size - 1 characters of it; returns 0. */
ZEPLINK_API uint32_t VOD_GetDllVersionEx(char *version, int32_t size);
/* The caller's text as one log line of kind EXTDEV, written verbatim. */
ZEPLINK_API void ExternalDeviceTrace(const char *text);
/* A titled hex dump of length bytes into the log (kind EXTDEV). */
ZEPLINK_API void ExternalDeviceTraceMemory(const char *title, const uint8_t *data, uint16_t length);
/* The caller's text as a log line under the interface's prefix. Like a
 * handle-taking call, its first call fixes the process's API style. */
ZEPLINK_API void AppendAppLog(uint32_t hInt, const char *text);

#endif
