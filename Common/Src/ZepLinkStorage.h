/* ZepLink: the ECR's electronic journal, its file system and its SQL
 * database.
 *
 * Journal: the journal access request (message 0xFF8B94, an encrypted type:
 * pair the interface first, or the ECR must allow plain types) waits the
 * caller's time-out. FP3_FunctionEkuSeek positions the ECR's journal reader
 * and describes the record found; FP3_FunctionEkuReadData then reads the
 * data of the record reached. The position lives in the ECR.
 * FP3_FunctionModuleReadInfo reads a module's usage with a plain data
 * request (0xFF8A80).
 *
 * File system: plain requests (0xFF8A8B), 10000 ms each. Once the ECR has
 * answered, the result is the file system's own return code (0 when the
 * operation succeeded). Names go to the ECR as they are.
 *
 * Database: plain requests (0xFF8A8A), 10000 ms (open, close, finish,
 * reset) or 20000 ms (execute, query, captions, read). The handle of the
 * open database is kept per interface and sent with every later request.
 * The SQL text travels verbatim and runs on the ECR: the protocol has no
 * bound parameters, so never paste untrusted text into a statement. File
 * contents, SQL and rows travel in clear.
 *
 * Every command returns 0 or a result code: the handle prologue's
 * 0xF032-0xF035, 0xF002 (a required pointer is null), 0xF022 (no memory),
 * 0xF02A (a record's size stamp names no layout while IsCheckStructVersion
 * is on), 0xF03E (the request does not fit: nothing is sent), the link's
 * and the ECR's codes, 0x824 (an answer of another message family) and
 * 0x823 (an item the command needs is missing).
 *
 * Values the ECR sends land in their fields raw, cleared over the field's
 * size and cut to it: a text of the field's full width has no terminator,
 * integers are little-endian. An item the answer lacks leaves its field as
 * it was. */
#ifndef ZEPLINK_STORAGE_H
#define ZEPLINK_STORAGE_H

#include "ZepLinkBase.h"

/* Struct type codes: ZepLinkStructCodes.h. */

/* Bytes of a database cell's text; at most the first 256 are ever written,
 * so every cell's text is terminated. */
#define ZEPLINK_DATABASE_CELL_SIZE 1024

/* ---- Journal records ------------------------------------------------------ */

typedef struct ST_EKU_MEMORY_AREA {
    uint8_t ID[4];
    uint16_t Size;
} ST_EKU_MEMORY_AREA;

typedef struct ST_EKU_INTEGRITY {
    uint8_t Fiscal;
    uint8_t Event;
    uint8_t Daily;
    uint8_t RFU;
} ST_EKU_INTEGRITY;

typedef struct ST_EKU_DEVICE_INFO {
    char szSoftVersion[17];
    char szHardVersion[17];
    char szCompileDate[17];
    char szDescription[17];
    char szHardwareReference[17];
    char szHardwareSerial[17];
    char szCpuID[13];
    char szHash[65];            /* 64 upper-case hex digits; the 65th byte is never written */
    char szBootVersion[33];
    ST_EKU_INTEGRITY Integrity;
    uint8_t _pad221;          /* offsets in the whole record */
    ST_EKU_MEMORY_AREA Flash1;
    ST_EKU_MEMORY_AREA Flash2;
    ST_EKU_MEMORY_AREA Fram;
    uint16_t CpuCRC;
    uint8_t Authentication;
    uint8_t _pad243;
} ST_EKU_DEVICE_INFO;

typedef struct ST_EKU_LAST_RECORD {
    uint32_t DateTime;
    uint32_t Amount;
    uint32_t Vat;
    uint16_t FNo;
    uint16_t ZNo;
    uint16_t Type;
    uint16_t Status;
} ST_EKU_LAST_RECORD;

typedef struct ST_EKU_INFO {
    ST_EKU_LAST_RECORD LastRecord;
    uint32_t MapFreeArea;
    uint32_t MapUsedArea;
    uint32_t DataFreeArea;
    uint32_t DataUsedArea;
    uint16_t HeaderUsed;
    uint16_t HeaderTotal;
    int32_t Status;
    uint16_t CpuCRC;
    uint8_t _pad290[2];
} ST_EKU_INFO;

/* The journal module's information (FP3_FunctionEkuReadInfo). */
typedef struct ST_EKU_MODULE_INFO {
    uint32_t size;               /* 292 */
    ST_EKU_DEVICE_INFO Device;
    ST_EKU_INFO Eku;
} ST_EKU_MODULE_INFO;

ZEPLINK_ASSERT_SIZE(ST_EKU_MODULE_INFO, 292);
ZEPLINK_STATIC_ASSERT(offsetof(ST_EKU_MODULE_INFO, Device.szHardVersion) == 21, ST_EKU_MODULE_INFO_Device_szHardVersion_offset);
ZEPLINK_STATIC_ASSERT(offsetof(ST_EKU_MODULE_INFO, Device.szCpuID) == 106, ST_EKU_MODULE_INFO_Device_szCpuID_offset);
ZEPLINK_STATIC_ASSERT(offsetof(ST_EKU_MODULE_INFO, Device.szHash) == 119, ST_EKU_MODULE_INFO_Device_szHash_offset);
ZEPLINK_STATIC_ASSERT(offsetof(ST_EKU_MODULE_INFO, Device.szBootVersion) == 184, ST_EKU_MODULE_INFO_Device_szBootVersion_offset);
ZEPLINK_STATIC_ASSERT(offsetof(ST_EKU_MODULE_INFO, Device.Integrity) == 217, ST_EKU_MODULE_INFO_Device_Integrity_offset);
ZEPLINK_STATIC_ASSERT(offsetof(ST_EKU_MODULE_INFO, Device.Flash1) == 222, ST_EKU_MODULE_INFO_Device_Flash1_offset);
ZEPLINK_STATIC_ASSERT(offsetof(ST_EKU_MODULE_INFO, Device.Fram) == 234, ST_EKU_MODULE_INFO_Device_Fram_offset);
ZEPLINK_STATIC_ASSERT(offsetof(ST_EKU_MODULE_INFO, Device.CpuCRC) == 240, ST_EKU_MODULE_INFO_Device_CpuCRC_offset);
ZEPLINK_STATIC_ASSERT(offsetof(ST_EKU_MODULE_INFO, Device.Authentication) == 242, ST_EKU_MODULE_INFO_Device_Authentication_offset);
ZEPLINK_STATIC_ASSERT(offsetof(ST_EKU_MODULE_INFO, Eku.LastRecord.DateTime) == 244, ST_EKU_MODULE_INFO_Eku_LastRecord_DateTime_offset);
ZEPLINK_STATIC_ASSERT(offsetof(ST_EKU_MODULE_INFO, Eku.LastRecord.Status) == 262, ST_EKU_MODULE_INFO_Eku_LastRecord_Status_offset);
ZEPLINK_STATIC_ASSERT(offsetof(ST_EKU_MODULE_INFO, Eku.MapFreeArea) == 264, ST_EKU_MODULE_INFO_Eku_MapFreeArea_offset);
ZEPLINK_STATIC_ASSERT(offsetof(ST_EKU_MODULE_INFO, Eku.HeaderUsed) == 280, ST_EKU_MODULE_INFO_Eku_HeaderUsed_offset);
ZEPLINK_STATIC_ASSERT(offsetof(ST_EKU_MODULE_INFO, Eku.Status) == 284, ST_EKU_MODULE_INFO_Eku_Status_offset);
ZEPLINK_STATIC_ASSERT(offsetof(ST_EKU_MODULE_INFO, Eku.CpuCRC) == 288, ST_EKU_MODULE_INFO_Eku_CpuCRC_offset);

/* One of the journal's headers (FP3_FunctionEkuReadHeader). */
typedef struct ST_EKU_HEADER {
    uint32_t size;               /* 516 */
    char SicilNo[16];
    char TerminalSerialNo[16];
    char TerminalProductCode[16];
    char SoftwareVersion[16];
    char MerchantName[64];
    char MerchantAddress[96];
    char VATOffice[24];
    char VATNumber[12];
    uint32_t InitDateTime;
    uint16_t InitZNo;
    uint16_t InitFNo;
    uint32_t CloseDateTime;
    uint16_t CloseZNo;
    uint16_t CloseFNo;
    uint16_t Active;
    uint16_t EkuCount;
    uint16_t HeaderIndex;
    uint16_t HeaderTotal;
    char MersisNo[20];
    char TicariSicilNo[16];
    char WebAddress[64];
    uint8_t ApplicationUse[128]; /* the application's own: never written */
} ST_EKU_HEADER;

ZEPLINK_ASSERT_SIZE(ST_EKU_HEADER, 516);
ZEPLINK_ASSERT_OFFSET(ST_EKU_HEADER, MerchantName, 68);
ZEPLINK_ASSERT_OFFSET(ST_EKU_HEADER, VATNumber, 252);
ZEPLINK_ASSERT_OFFSET(ST_EKU_HEADER, InitDateTime, 264);
ZEPLINK_ASSERT_OFFSET(ST_EKU_HEADER, CloseFNo, 278);
ZEPLINK_ASSERT_OFFSET(ST_EKU_HEADER, HeaderTotal, 286);
ZEPLINK_ASSERT_OFFSET(ST_EKU_HEADER, MersisNo, 288);
ZEPLINK_ASSERT_OFFSET(ST_EKU_HEADER, WebAddress, 324);
ZEPLINK_ASSERT_OFFSET(ST_EKU_HEADER, ApplicationUse, 388);

/* A journal record's description and the caller's buffer for its data. The
 * seek sends Type, ZNo, FNo, DateTime and DateTimeDelta; the data read sends
 * BufLen; both fill the description from the answer. */
typedef struct ST_EKU_APP_INFO {
    uint32_t size;               /* 56 */
    uint8_t _pad4[4];
    uint8_t* Buffer;             /* the caller's, at least BufLen bytes (may be null) */
    uint32_t Amount;
    uint32_t Vat;
    uint8_t DateTime[6];
    uint8_t DateTimeDelta[6];
    uint16_t BufLen;             /* never read from the answer */
    uint16_t RecLen;
    uint16_t RemLen;
    uint16_t ZNo;
    uint16_t FNo;
    uint16_t Type;
    uint16_t Func;
    uint16_t DateTimeCount;
    uint16_t RecordStatus;
    uint8_t _pad54[2];
} ST_EKU_APP_INFO;

ZEPLINK_ASSERT_SIZE(ST_EKU_APP_INFO, 56);
ZEPLINK_ASSERT_OFFSET(ST_EKU_APP_INFO, Buffer, 8);
ZEPLINK_ASSERT_OFFSET(ST_EKU_APP_INFO, Amount, 16);
ZEPLINK_ASSERT_OFFSET(ST_EKU_APP_INFO, DateTime, 24);
ZEPLINK_ASSERT_OFFSET(ST_EKU_APP_INFO, DateTimeDelta, 30);
ZEPLINK_ASSERT_OFFSET(ST_EKU_APP_INFO, BufLen, 36);
ZEPLINK_ASSERT_OFFSET(ST_EKU_APP_INFO, ZNo, 42);
ZEPLINK_ASSERT_OFFSET(ST_EKU_APP_INFO, RecordStatus, 52);

/* A module's usage (FP3_FunctionModuleReadInfo). */
typedef struct ST_MODULE_USAGE_INFO {
    uint32_t size;               /* 56 */
    char szHardwareReference[17];
    char szHardwareSerial[17];
    uint8_t _pad38[2];
    uint32_t MapFreeArea;
    uint32_t MapUsedArea;
    uint32_t DataFreeArea;
    uint32_t DataUsedArea;
} ST_MODULE_USAGE_INFO;

ZEPLINK_ASSERT_SIZE(ST_MODULE_USAGE_INFO, 56);
ZEPLINK_ASSERT_OFFSET(ST_MODULE_USAGE_INFO, szHardwareSerial, 21);
ZEPLINK_ASSERT_OFFSET(ST_MODULE_USAGE_INFO, MapFreeArea, 40);
ZEPLINK_ASSERT_OFFSET(ST_MODULE_USAGE_INFO, DataUsedArea, 52);

/* ---- File-system record ---------------------------------------------------- */

/* One directory entry (FP3_FileSystem_DirListFiles). */
typedef struct ST_FILE_INFO {
    uint32_t size;               /* 72; never written */
    char fileName[64];
    uint32_t fileSize;           /* 0 when the ECR sent none */
} ST_FILE_INFO;

ZEPLINK_ASSERT_SIZE(ST_FILE_INFO, 72);
ZEPLINK_ASSERT_OFFSET(ST_FILE_INFO, fileName, 4);
ZEPLINK_ASSERT_OFFSET(ST_FILE_INFO, fileSize, 68);

/* ---- Database result tables ---------------------------------------------------- */

typedef struct ST_DATABASE_COLOMN {
    int32_t typeOfData;          /* 0 */
    char data[ZEPLINK_DATABASE_CELL_SIZE];
} ST_DATABASE_COLOMN;

typedef struct ST_DATABASE_LINE {
    int32_t indexOfLine;         /* 0 */
    int32_t numberOfColomns;     /* cells in pstColomnArray */
    ST_DATABASE_COLOMN* pstColomnArray;   /* cell p holds the column at position p */
} ST_DATABASE_LINE;

/* Rows and captions in tables the library allocates; the caller hands the
 * record back to FP3_Database_FreeStructure to release them. Execute,
 * QueryColomnCaptions and QueryReadLine clear the record (stamp included)
 * on entry without releasing what it held: free a record before reusing it. */
typedef struct ST_DATABASE_RESULT {
    uint32_t size;               /* 24; 0 after every command that fills it */
    int32_t numberOfLines;       /* rows in pstLineArray */
    ST_DATABASE_LINE* pstCaptionArray;    /* one row of column names, or null */
    ST_DATABASE_LINE* pstLineArray;       /* the rows, or null */
} ST_DATABASE_RESULT;

ZEPLINK_ASSERT_SIZE(ST_DATABASE_COLOMN, 1028);
ZEPLINK_ASSERT_SIZE(ST_DATABASE_LINE, 16);
ZEPLINK_ASSERT_OFFSET(ST_DATABASE_LINE, pstColomnArray, 8);
ZEPLINK_ASSERT_SIZE(ST_DATABASE_RESULT, 24);
ZEPLINK_ASSERT_OFFSET(ST_DATABASE_RESULT, pstCaptionArray, 8);
ZEPLINK_ASSERT_OFFSET(ST_DATABASE_RESULT, pstLineArray, 16);

/* ---- Journal --------------------------------------------------------------------- */

/* Pings the journal module. */
ZEPLINK_API uint32_t FP3_FunctionEkuPing(uint32_t hInt, uint32_t timeout);
/* Reads the module's information for the function number into *info. */
ZEPLINK_API uint32_t FP3_FunctionEkuReadInfo(uint32_t hInt, uint16_t function, ST_EKU_MODULE_INFO* info,
                                             uint32_t timeout);
/* Reads journal header number index into *header (ApplicationUse untouched). */
ZEPLINK_API uint32_t FP3_FunctionEkuReadHeader(uint32_t hInt, uint16_t index, ST_EKU_HEADER* header,
                                               uint32_t timeout);
/* Positions the journal reader by the record's Type, ZNo, FNo, DateTime and
 * DateTimeDelta and describes the record found. */
ZEPLINK_API uint32_t FP3_FunctionEkuSeek(uint32_t hInt, ST_EKU_APP_INFO* info, uint32_t timeout);
/* Reads data of the record reached into info->Buffer: at most the smaller of
 * BufLen and RecLen bytes (none with a null Buffer). *dataLen becomes the
 * length the ECR sent, which may exceed what was copied (0 on failure). */
ZEPLINK_API uint32_t FP3_FunctionEkuReadData(uint32_t hInt, uint16_t* dataLen, ST_EKU_APP_INFO* info,
                                             uint32_t timeout);
/* Reads the usage of the module named by its tag (such as 0xDFEF78). */
ZEPLINK_API uint32_t FP3_FunctionModuleReadInfo(uint32_t hInt, uint32_t moduleTag, ST_MODULE_USAGE_INFO* info,
                                                uint32_t timeout);

/* ---- File system ------------------------------------------------------------------- */

/* Reads a piece of a file at offset/whence (their meaning is the ECR's) into
 * buffer (size bytes). *readLen becomes the length the ECR sent, which may
 * exceed size; no data gives 0x823 with *readLen 0. */
ZEPLINK_API uint32_t FP3_FileSystem_FileRead(uint32_t hInt, const char* fileName, int32_t offset, int32_t whence,
                                             uint8_t* buffer, uint16_t size, uint16_t* readLen);
/* Writes length bytes of data at offset/whence. A write that does not fit
 * one request (about 24 KB with the name) gives 0xF03E: write in pieces. */
ZEPLINK_API uint32_t FP3_FileSystem_FileWrite(uint32_t hInt, const char* fileName, int32_t offset, int32_t whence,
                                              const uint8_t* data, uint16_t length);
ZEPLINK_API uint32_t FP3_FileSystem_FileRemove(uint32_t hInt, const char* fileName);
ZEPLINK_API uint32_t FP3_FileSystem_FileRename(uint32_t hInt, const char* oldName, const char* newName);
/* Changes the ECR's current directory (shared by every user of the ECR). */
ZEPLINK_API uint32_t FP3_FileSystem_DirChange(uint32_t hInt, const char* dirName);
/* Lists up to count files of a directory into files; *filesRead becomes the
 * number filled. On failure the entries and *filesRead are left as they
 * were. Its trace lines name it "FileSystem_DirListFiles". */
ZEPLINK_API uint32_t FP3_FileSystem_DirListFiles(uint32_t hInt, const char* dirName, ST_FILE_INFO* files,
                                                 uint16_t count, uint16_t* filesRead);

/* ---- Database ------------------------------------------------------------------------- */

/* Opens the named database; its handle is kept for the interface. A second
 * open replaces the kept handle without closing the first database. */
ZEPLINK_API uint32_t FP3_Database_Open(uint32_t hInt, const char* name);
/* Closes the open database; on success the kept handle becomes 0. */
ZEPLINK_API uint32_t FP3_Database_Close(uint32_t hInt);
/* Runs a statement and returns its rows with a caption row in fresh tables
 * (result may be null: nothing is read). The engine's nonzero code is
 * returned as it is. */
ZEPLINK_API uint32_t FP3_Database_Execute(uint32_t hInt, const char* sql, ST_DATABASE_RESULT* result);
/* Prepares a query on the ECR; *columnCount becomes its column count. */
ZEPLINK_API uint32_t FP3_Database_Query(uint32_t hInt, const char* sql, uint16_t* columnCount);
/* The prepared query's column names in a fresh caption row (numberOfLines 1). */
ZEPLINK_API uint32_t FP3_Database_QueryColomnCaptions(uint32_t hInt, ST_DATABASE_RESULT* result);
/* Fetches the next rows of the prepared query in fresh tables (the ECR
 * decides how many); returns 100 while rows remain, 101 when done, or
 * another code with nothing read. A read whose rows stop short of what the
 * answer announces keeps no rows (numberOfLines 0, pstLineArray null). */
ZEPLINK_API uint32_t FP3_Database_QueryReadLine(uint32_t hInt, uint16_t lineCount, uint16_t columnCount,
                                                ST_DATABASE_RESULT* result);
ZEPLINK_API uint32_t FP3_Database_QueryFinish(uint32_t hInt);
ZEPLINK_API uint32_t FP3_Database_QueryReset(uint32_t hInt);
/* The kept database handle itself (0 when none is open); no exchange. */
ZEPLINK_API uint32_t FP3_Database_GetHandle(uint32_t hInt);
/* Releases the tables of a result record and sets its pointers to null;
 * numberOfLines and the stamp stay. */
ZEPLINK_API uint32_t FP3_Database_FreeStructure(uint32_t hInt, ST_DATABASE_RESULT* result);

#endif
