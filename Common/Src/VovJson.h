// The library's own JSON document: a tree of nodes, its text parser, its
// compact writer and its dump to the trace, the Base64 of binary members and
// the masking of secret members in every text the engine logs. Internal to
// the library (no export); the record converters (VovJsonForms.h) are its
// only users.
//
// Text is single-byte ISO-8859-9 both ways, numbers are integers only, and
// the grammar is this library's own (see README.md): what the writer writes
// the parser reads back.
//
// A document owns all of its nodes, names and texts through one allocator
// (JsonArena): nothing is freed node by node, everything goes with the
// document or with the next Parse or CreateRoot.
#pragma once

#include <cstddef>
#include <cstdint>

class CVovInterface;
class CVovJson;

// Node type codes (the dump prints their labels).
enum JsonType : uint8_t {
    kJsonUnknown = 0,
    kJsonUInt = 1,
    kJsonInt = 2,
    kJsonBool = 3,
    kJsonString = 4,
    kJsonArray = 6,
    kJsonStruct = 7,
    kJsonNull = 8,
};

constexpr uint16_t kJsonMaxChildren = 65535;
constexpr uint16_t kJsonMaxText = 32767;      // names and string values
constexpr int kJsonMaxDepth = 512;            // the root is level 1

// Node parse results (negative; the document parse turns them into false).
enum JsonParseError : int {
    kJsonEndOfText = -1,
    kJsonBracketClosesStruct = -2,
    kJsonBraceClosesArray = -3,
    kJsonNameOpen = -4,
    kJsonValueOpen = -5,
    kJsonSecondString = -10,
    kJsonBraceAfterValue = -13,
    kJsonBracketAfterValue = -14,
    kJsonBracketMisplaced = -15,
    kJsonBraceMisplaced = -16,
    kJsonStringAfterValue = -17,
    kJsonInvalidData = -19,
    kJsonCommaMisplaced = -21,
    kJsonColonMisplaced = -23,
    kJsonTooDeep = -30,
    kJsonNameTooLong = -31,
    kJsonValueTooLong = -32,
    kJsonChildRefused = -33,
};

class JsonArena {
public:
    JsonArena() = default;
    ~JsonArena() { Release(); }
    JsonArena(const JsonArena&) = delete;
    JsonArena& operator=(const JsonArena&) = delete;
    // n bytes aligned to 8, or null when memory cannot be had.
    void* Alloc(size_t n) {
        n = (n + 7) & ~size_t(7);
        if (n > left_ || failAt_ != 0) return AllocSlow(n);
        void* p = next_;
        next_ += n;
        left_ -= n;
        return p;
    }
    void Release();

    // Test hook (JsonFailAllocationAt); 0 when off.
    static long failAt_;

private:
    struct Block;
    void* AllocSlow(size_t n);
    Block* head_ = nullptr;
    char* next_ = nullptr;
    size_t left_ = 0;
    size_t grow_ = 4096;
};

// Test hook: the k-th allocation of any document from now fails (1 the
// next one); 0 turns the hook off.
void JsonFailAllocationAt(long k);

class CVovJsonNode {
public:
    JsonType Type() const { return type_; }
    bool IsNull() const { return type_ == kJsonNull; }
    uint16_t Count() const { return IsContainer() ? count_ : 0; }
    // Null for an unnamed node; an empty name is a name of length 0.
    const char* Name() const { return name_; }

    CVovJsonNode* GetItem(int index) const;
    CVovJsonNode* FindMember(const char* name) const;

    uint64_t GetUInt64() const { return IsNumber() ? v_.u : 0; }
    int64_t GetInt64() const { return static_cast<int64_t>(GetUInt64()); }
    uint32_t GetUInt32() const { return static_cast<uint32_t>(GetUInt64()); }
    int32_t GetInt32() const { return static_cast<int32_t>(GetUInt32()); }
    uint16_t GetUInt16() const { return static_cast<uint16_t>(GetUInt64()); }
    // The signed getters of 8 and 16 bits zero-extend, as the unsigned ones.
    int32_t GetInt16() const { return GetUInt16(); }
    uint8_t GetUInt8() const { return static_cast<uint8_t>(GetUInt64()); }
    int32_t GetInt8() const { return GetUInt8(); }
    bool GetBool() const { return type_ == kJsonBool && v_.b != 0; }
    const char* GetString() const { return type_ == kJsonString ? v_.text : ""; }
    // Base64 of a String decoded into dst (capacity bytes); 0 when it is not
    // a String, not Base64 of the strict form, or would not fit (dst is then
    // left as it was).
    uint32_t GetBinary(void* dst, uint32_t capacity) const;
    uint32_t GetBinaryToBuffer(uint8_t* dst, uint32_t capacity) const { return GetBinary(dst, capacity); }

    // Adders: the new last child, or null (parent unchanged) when this node
    // is no container, is full, or memory cannot be had.
    CVovJsonNode* AddUInt64(const char* name, uint64_t v);
    CVovJsonNode* AddUInt32(const char* name, uint32_t v) { return AddUInt64(name, v); }
    CVovJsonNode* AddUInt16(const char* name, uint16_t v) { return AddUInt64(name, v); }
    CVovJsonNode* AddUInt8(const char* name, uint8_t v) { return AddUInt64(name, v); }
    CVovJsonNode* AddInt64(const char* name, int64_t v);
    CVovJsonNode* AddInt32(const char* name, int32_t v) { return AddInt64(name, v); }
    CVovJsonNode* AddInt16(const char* name, int16_t v) { return AddInt64(name, v); }
    CVovJsonNode* AddInt8(const char* name, int8_t v) { return AddInt64(name, v); }
    CVovJsonNode* AddBool(const char* name, bool v);
    CVovJsonNode* AddBoolWithNameLen(const char* name, uint16_t nameLen, bool v);
    CVovJsonNode* AddString(const char* name, const char* text);
    CVovJsonNode* AddStringN(const char* name, const char* text, uint16_t n);
    CVovJsonNode* AddStringNWithNameLen(const char* name, uint16_t nameLen, const char* text, uint16_t n);
    CVovJsonNode* AddBinary(const char* name, const void* data, uint16_t n);
    CVovJsonNode* AddUIntText(const char* name, uint16_t nameLen, const char* text, uint16_t n);
    CVovJsonNode* AddIntText(const char* name, uint16_t nameLen, const char* text, uint16_t n);
    CVovJsonNode* AddEscapedString(const char* name, uint16_t nameLen, const char* text, uint16_t n);
    CVovJsonNode* AddArray(const char* name);
    CVovJsonNode* AddArrayWithNameLen(const char* name, uint16_t nameLen);
    CVovJsonNode* AddStruct(const char* name);
    CVovJsonNode* AddStructWithNameLen(const char* name, uint16_t nameLen);
    CVovJsonNode* AddNull(const char* name);
    CVovJsonNode* AddNullWithNameLen(const char* name, uint16_t nameLen);

    // Reads the array or object whose opening bracket is text[0] up to its
    // closing bracket; length runs to the end of the whole text and base is
    // the bracket's offset in it. The closing bracket's offset, or a
    // JsonParseError.
    int Parse(CVovInterface* intf, const char* text, int length, int base);
    // This node and its subtree as compact text in at most space bytes; the
    // count written (no terminator) or -1.
    int Serialize(char* buf, int space, int depth) const;
    void Dump(CVovInterface* intf, int index, int depth) const;

private:
    friend class CVovJson;
    friend struct JsonNodeParser;
    CVovJsonNode(CVovJson* doc, JsonType type) : doc_(doc), type_(type) { v_.u = 0; }
    bool IsContainer() const { return type_ == kJsonArray || type_ == kJsonStruct; }
    bool IsNumber() const { return type_ == kJsonUInt || type_ == kJsonInt; }
    CVovJsonNode* Append(JsonType type, const char* name, size_t nameLen, size_t extra = 0,
                         char** extraOut = nullptr);
    CVovJsonNode* AppendNamed(JsonType type, const char* name);
    int ParseLevel(CVovInterface* intf, const char* text, int length, int base, int depth);

    CVovJson* doc_;
    union {
        uint64_t u;
        uint8_t b;
        char* text;
        CVovJsonNode** kids;
    } v_;
    char* name_ = nullptr;
    uint16_t count_ = 0;
    uint16_t cap_ = 0;
    JsonType type_;
};

class CVovJson {
public:
    CVovJson() = default;
    CVovJson(const CVovJson&) = delete;
    CVovJson& operator=(const CVovJson&) = delete;

    // Replaces the tree by the one read from text (a C string). True also for
    // an empty or blank text, which leaves no root.
    bool Parse(CVovInterface* intf, const char* text);
    // The tree as compact text with its terminator in max bytes. On false
    // buf[0] is a terminator when max is at least 1.
    bool Serialize(char* buf, int max) const;
    // One trace line per node, only while LogJsonDataOpen is on.
    void Dump(CVovInterface* intf) const;
    // A new empty root of the type (the old tree goes), or null.
    CVovJsonNode* CreateRoot(JsonType type);
    CVovJsonNode* GetRoot() const { return root_; }

private:
    friend class CVovJsonNode;
    void* Alloc(size_t n) { return arena_.Alloc(n); }
    JsonArena arena_;
    CVovJsonNode* root_ = nullptr;
};

// ---- Base64 and secret members ---------------------------------------------

// Strict Base64 of RFC 4648 (padding, no line breaks, no blanks) into dst of
// capacity bytes; the decoded count, or -1 (dst untouched) for any other text
// or when it would not fit.
int JsonBase64Decode(const char* text, size_t length, uint8_t* dst, size_t capacity);
// Characters the Base64 of n bytes needs, terminator included.
inline size_t JsonBase64Room(size_t n) { return (8 * n) / 6 + 5; }
// Writes the terminated Base64 of n bytes; its length, or -1 when room is short.
int JsonBase64Encode(const uint8_t* data, size_t n, char* dst, size_t room);

// Members whose values never reach the log (passwords, card numbers,
// identity and tax numbers).
bool IsSecretJsonKey(const char* name, size_t length);
// Replaces, in place, the value of every secret member of a JSON text (or of
// what there is of it) by '*', keeping its length and its line breaks.
void MaskJsonSecrets(char* text, size_t length);
// The text under JSonData with TraceLongText and the title, masked.
void TraceJsonText(CVovInterface* intf, const char* srcFile, int srcLine, const char* title,
                   const char* text);

// ---- Record converters -------------------------------------------------------
// Readers fill (zero and stamp) the record from JSON text and report the
// version of the form they found; writers write the record's form of the
// given version into buf (max bytes, terminator included). False: the text
// did not parse, a required member was missing, or the text did not fit.

struct ST_TICKET;
struct ST_ITEM;

bool JsonToTicket(CVovInterface* intf, const char* text, ST_TICKET* ticket, int32_t* version);
bool TicketToJson(CVovInterface* intf, char* buf, int32_t max, const ST_TICKET* ticket, int32_t version);
bool JsonToItem(CVovInterface* intf, const char* text, ST_ITEM* item, int32_t* version);
bool ItemToJson(CVovInterface* intf, char* buf, int32_t max, const ST_ITEM* item, int32_t version);

// The other forms, each on the same frame once its member table is there.
// List converters take the count narrowed to their width.
struct ST_DEPARTMENT;
struct ST_TAX_RATE;
struct ST_EXCHANGE;
struct ST_EXCHANGE_PROFILE;
struct ST_TICKET_HEADER;
struct ST_PAYMENT_REQUEST;
struct ST_PAYMENT_RESPONSE;
struct ST_CARD_INFO;
struct ST_USER_MESSAGE;
struct ST_USER_MESSAGE_EX;
struct ST_UNIQUE_ID;
struct ST_CASHIER;
struct ST_MULTIPLE_RETURN_CODE;
struct ST_ECHO;
struct ST_PAIRING_REQUEST;
struct ST_PAIRING_RESPONSE;
struct ST_PAYMENT_APPLICATION_INFO;
struct ST_LOYALTY_SERVICE_INFO;
struct ST_LOYALTY_SERVICE_REQ;
struct ST_INVOICE_INFO;
struct ST_PLU_RECORD;
struct ST_PLU_GROUP;
struct ST_FUNCTION_PARAMETERS;
struct ST_Z_REPORT;
struct ST_Z_REPORT_P16;
struct ST_DM_REPORT;
struct ST_DATE_INFO;
struct ST_DATABASE_RESULT;
struct ST_EKU_APP_INFO;
struct ST_FILE_INFO;
struct ST_EKU_HEADER;
struct ST_EKU_MODULE_INFO;
struct ST_MODULE_USAGE_INFO;
struct ST_MULTIPLE_BANK_RESPONSE;
struct ST_TRANS_PAYMENT_PRINT;
struct ST_HANDLE_LIST;
struct ST_INTERFACE_XML_DATA;
struct ST_GLOBAL_XML_DATA;
struct ST_ONLINE_INVOICE_INFO;
struct ST_TAXFREE_INFO;
struct ST_TRANS_INQUIRY;
struct ST_SMM_DATA;
struct ST_SMM_BILGI_FISI_DATA;
struct ST_GIDER_PUSULASI;
struct ST_EBILET;
struct ST_E_IRSALIYE_BILGI;
struct ST_VAS_PAYMENT_SERVICE_INFO;
struct ST_PCI_24H_RESET_INFO;
struct ST_LOYALTY_PROCESS;
struct ST_CLOSE;
struct ST_ALLOWED_KDV_INFO;
struct ST_NACE_INFO;
struct ST_LAST_TRANS_INFO;

bool JsonToDepartments(CVovInterface* intf, const char* text, ST_DEPARTMENT* list, uint8_t count, int32_t* version);
bool DepartmentsToJson(CVovInterface* intf, char* buf, int32_t max, const ST_DEPARTMENT* list, uint8_t count, int32_t version);
bool JsonToTaxRates(CVovInterface* intf, const char* text, ST_TAX_RATE* list, uint8_t count);
bool TaxRatesToJson(CVovInterface* intf, char* buf, int32_t max, const ST_TAX_RATE* list, uint8_t count);
bool JsonToExchanges(CVovInterface* intf, const char* text, ST_EXCHANGE* list, uint8_t count);
bool ExchangesToJson(CVovInterface* intf, char* buf, int32_t max, const ST_EXCHANGE* list, uint8_t count);
bool JsonToExchangeProfiles(CVovInterface* intf, const char* text, ST_EXCHANGE_PROFILE* profiles);   // always 4
bool ExchangeProfilesToJson(CVovInterface* intf, char* buf, int32_t max, const ST_EXCHANGE_PROFILE* profiles);
bool JsonToTicketHeader(CVovInterface* intf, const char* text, ST_TICKET_HEADER* header);
bool TicketHeaderToJson(CVovInterface* intf, char* buf, int32_t max, const ST_TICKET_HEADER* header);
bool JsonToPaymentRequest(CVovInterface* intf, const char* text, ST_PAYMENT_REQUEST* request, int32_t* version);
bool PaymentRequestToJson(CVovInterface* intf, char* buf, int32_t max, const ST_PAYMENT_REQUEST* request, int32_t version);
bool PaymentResponseToJson(CVovInterface* intf, char* buf, const ST_PAYMENT_RESPONSE* response, int32_t max);
bool JsonToCardInfo(CVovInterface* intf, const char* text, ST_CARD_INFO* card, int32_t* version);
bool CardInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_CARD_INFO* card, int32_t version);
bool JsonToUserMessages(CVovInterface* intf, const char* text, ST_USER_MESSAGE* list, uint8_t count);
bool UserMessagesToJson(CVovInterface* intf, char* buf, int32_t max, const ST_USER_MESSAGE* list, uint8_t count);
bool JsonToUserMessagesEx(CVovInterface* intf, const char* text, ST_USER_MESSAGE_EX* list, uint8_t count);
bool UserMessagesExToJson(CVovInterface* intf, char* buf, int32_t max, const ST_USER_MESSAGE_EX* list, uint8_t count);
bool JsonToUniqueIds(CVovInterface* intf, const char* text, ST_UNIQUE_ID* list, uint16_t count);
bool UniqueIdsToJson(CVovInterface* intf, char* buf, int32_t max, const ST_UNIQUE_ID* list, uint16_t count);
bool JsonToCashiers(CVovInterface* intf, const char* text, ST_CASHIER* list, uint8_t count);
bool CashiersToJson(CVovInterface* intf, char* buf, int32_t max, const ST_CASHIER* list, uint8_t count);
bool JsonToMultipleReturnCodes(CVovInterface* intf, const char* text, ST_MULTIPLE_RETURN_CODE* list, int32_t count);
// Each entry's data block is written with at most capacities[i] bytes (its
// area's size), never past it whatever lengthOfData says; no capacities: none.
bool MultipleReturnCodesToJson(CVovInterface* intf, char* buf, int32_t max, const ST_MULTIPLE_RETURN_CODE* list, int32_t count,
                               const uint32_t* capacities);
bool EchoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_ECHO* echo, int32_t version);
bool JsonToPairingRequest(CVovInterface* intf, const char* text, ST_PAIRING_REQUEST* request, uint8_t* shape);
bool PairingResponseToJson(CVovInterface* intf, char* buf, int32_t max, const ST_PAIRING_RESPONSE* response, uint8_t shape);
bool JsonToPaymentApplications(CVovInterface* intf, const char* text, ST_PAYMENT_APPLICATION_INFO* list, uint8_t count);
bool PaymentApplicationsToJson(CVovInterface* intf, char* buf, int32_t max, const ST_PAYMENT_APPLICATION_INFO* list, uint8_t count);
bool JsonToLoyaltyServices(CVovInterface* intf, const char* text, ST_LOYALTY_SERVICE_INFO* service);   // element 0 only
bool LoyaltyServicesToJson(CVovInterface* intf, char* buf, int32_t max, const ST_LOYALTY_SERVICE_INFO* list, uint8_t count);
bool JsonToLoyaltyServiceReq(CVovInterface* intf, const char* text, ST_LOYALTY_SERVICE_REQ* request);
bool LoyaltyServiceReqToJson(CVovInterface* intf, char* buf, int32_t max, const ST_LOYALTY_SERVICE_REQ* request);
bool JsonToInvoiceInfo(CVovInterface* intf, const char* text, ST_INVOICE_INFO* invoice, int32_t* version);
bool InvoiceInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_INVOICE_INFO* invoice, int32_t version);
bool JsonToPluRecord(CVovInterface* intf, const char* text, ST_PLU_RECORD* plu);
bool PluRecordToJson(CVovInterface* intf, char* buf, int32_t max, const ST_PLU_RECORD* plu);
bool JsonToPluGroups(CVovInterface* intf, const char* text, ST_PLU_GROUP* list, uint8_t count);
bool PluGroupsToJson(CVovInterface* intf, char* buf, int32_t max, const ST_PLU_GROUP* list, uint8_t count);
bool JsonToFunctionParameters(CVovInterface* intf, const char* text, ST_FUNCTION_PARAMETERS* parameters, int32_t* version);
bool FunctionParametersToJson(CVovInterface* intf, char* buf, int32_t max, const ST_FUNCTION_PARAMETERS* parameters, int32_t version);
bool ZReportToJson(CVovInterface* intf, char* buf, int32_t max, const ST_Z_REPORT* report, int32_t version);
bool ZReportP16ToJson(CVovInterface* intf, char* buf, int32_t max, const ST_Z_REPORT_P16* report, int32_t version);
bool DmReportToJson(CVovInterface* intf, char* buf, int32_t max, const ST_DM_REPORT* report, int32_t version);
bool JsonToDateInfo(CVovInterface* intf, const char* text, ST_DATE_INFO* date);
bool DateInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_DATE_INFO* date);
bool DatabaseResultToJson(CVovInterface* intf, char* buf, int32_t max, const ST_DATABASE_RESULT* result);
bool JsonToEkuAppInfo(CVovInterface* intf, const char* text, ST_EKU_APP_INFO* info);
bool EkuAppInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_EKU_APP_INFO* info);
bool JsonToFiles(CVovInterface* intf, const char* text, ST_FILE_INFO* list, uint16_t count);
bool FilesToJson(CVovInterface* intf, char* buf, int32_t max, const ST_FILE_INFO* list, uint16_t count);
bool JsonToEkuHeader(CVovInterface* intf, const char* text, ST_EKU_HEADER* header);
bool EkuHeaderToJson(CVovInterface* intf, char* buf, int32_t max, const ST_EKU_HEADER* header);
bool JsonToEkuModuleInfo(CVovInterface* intf, const char* text, ST_EKU_MODULE_INFO* info, int32_t* version);
bool EkuModuleInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_EKU_MODULE_INFO* info, int32_t version);
bool JsonToModuleUsageInfo(CVovInterface* intf, const char* text, ST_MODULE_USAGE_INFO* info);
bool ModuleUsageInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_MODULE_USAGE_INFO* info);
bool BankResponsesToJson(CVovInterface* intf, char* buf, int32_t max, const ST_MULTIPLE_BANK_RESPONSE* list, uint16_t count);
bool JsonToTransPaymentPrint(CVovInterface* intf, const char* text, ST_TRANS_PAYMENT_PRINT* print);
bool TransPaymentPrintToJson(CVovInterface* intf, char* buf, int32_t max, const ST_TRANS_PAYMENT_PRINT* print);
bool JsonToHandleList(CVovInterface* intf, const char* text, ST_HANDLE_LIST* list, uint16_t count);
bool HandleListToJson(CVovInterface* intf, char* buf, int32_t max, const ST_HANDLE_LIST* list, uint16_t count);
bool JsonToInterfaceXmlData(CVovInterface* intf, const char* text, ST_INTERFACE_XML_DATA* settings, int32_t* version);
bool InterfaceXmlDataToJson(CVovInterface* intf, char* buf, int32_t max, const ST_INTERFACE_XML_DATA* settings, int32_t version);
bool JsonToGlobalXmlData(CVovInterface* intf, const char* text, ST_GLOBAL_XML_DATA* settings);
bool GlobalXmlDataToJson(CVovInterface* intf, char* buf, int32_t max, const ST_GLOBAL_XML_DATA* settings);
bool JsonToOnlineInvoiceInfo(CVovInterface* intf, const char* text, ST_ONLINE_INVOICE_INFO* info, int32_t* version);
bool OnlineInvoiceInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_ONLINE_INVOICE_INFO* info, int32_t version);
bool JsonToTaxFreeInfo(CVovInterface* intf, const char* text, ST_TAXFREE_INFO* info);
bool TaxFreeInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_TAXFREE_INFO* info);
bool JsonToTransInquiry(CVovInterface* intf, const char* text, ST_TRANS_INQUIRY* inquiry);
bool TransInquiryToJson(CVovInterface* intf, char* buf, int32_t max, const ST_TRANS_INQUIRY* inquiry);
bool JsonToSmmData(CVovInterface* intf, const char* text, ST_SMM_DATA* data);
bool JsonToSmmBilgiFisiData(CVovInterface* intf, const char* text, ST_SMM_BILGI_FISI_DATA* data);
bool JsonToGiderPusulasi(CVovInterface* intf, const char* text, ST_GIDER_PUSULASI* voucher, int32_t* version);
bool JsonToEBilet(CVovInterface* intf, const char* text, ST_EBILET* ticket);
bool JsonToEIrsaliyeBilgi(CVovInterface* intf, const char* text, ST_E_IRSALIYE_BILGI* waybill);
bool VasPaymentServicesToJson(CVovInterface* intf, char* buf, int32_t max, const ST_VAS_PAYMENT_SERVICE_INFO* list, uint8_t count);
bool JsonToPci24hResetInfo(CVovInterface* intf, const char* text, ST_PCI_24H_RESET_INFO* info);
bool Pci24hResetInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_PCI_24H_RESET_INFO* info);
bool JsonToLoyaltyProcess(CVovInterface* intf, const char* text, ST_LOYALTY_PROCESS* process);
bool LoyaltyProcessToJson(CVovInterface* intf, char* buf, int32_t max, const ST_LOYALTY_PROCESS* process);
bool CloseToJson(CVovInterface* intf, char* buf, int32_t max, const ST_CLOSE* close);
bool AllowedKdvInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_ALLOWED_KDV_INFO* info);
bool NaceInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_NACE_INFO* info);
bool LastTransInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_LAST_TRANS_INFO* info);
