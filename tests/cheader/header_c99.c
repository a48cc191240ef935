/* The public header as a C99 caller sees it. */
#include "ZepLink.h"

int zeplink_c99_probe(void);
int zeplink_c99_probe(void) {
    ST_INTERFACE_XML_DATA s;
    s.StructSize = (uint32_t)sizeof s;
    return (int)s.StructSize + (int)sizeof(ST_GLOBAL_XML_DATA);
}

/* The ECR data records as a C99 caller lays them out. */
int zeplink_c99_ecrdata_probe(void);
int zeplink_c99_ecrdata_probe(void) {
    ST_EXCHANGE_PROFILE p;
    ST_DEPARTMENT d;
    p.size = (uint32_t)sizeof p;
    d.size = (uint32_t)sizeof d;
    return (int)(p.size + d.size + sizeof(ST_TICKET_HEADER) + sizeof(ST_PLU_RECORD) + sizeof(ST_PLU_GROUP) +
                 sizeof(ST_TAX_RATE) + sizeof(ST_PAYMENT_APPLICATION_INFO) + sizeof(ST_VAS_PAYMENT_SERVICE_INFO));
}

/* The dialog and background records as a C99 caller lays them out. */
int zeplink_c99_dialogs_probe(void);
int zeplink_c99_dialogs_probe(void) {
    ST_HANDLE_LIST h;
    ST_BACKGROUND_TRANS_LIST l;
    h.size = (uint32_t)sizeof h;
    l.pItems = 0;
    l.Capacity = 0;
    return (int)(h.size + sizeof(ST_DATE_INFO) + sizeof(ST_BACKGROUND_TRANS_ITEM) + sizeof(ST_BACKGROUND_TRANS_DATA) +
                 l.Capacity);
}

/* The function, report and data item records as a C99 caller lays them out. */
int zeplink_c99_functions_probe(void);
int zeplink_c99_functions_probe(void) {
    ST_FUNCTION_PARAMETERS p;
    ST_LAST_TRANS_INFO t;
    p.size = (uint32_t)sizeof p;
    t.size = (uint32_t)sizeof t;
    return (int)(p.size + t.size + sizeof(ST_Z_REPORT) + sizeof(ST_Z_REPORT_P16) + sizeof(ST_DM_REPORT) +
                 sizeof(ST_PAYMENT_RESPONSE) + sizeof(ST_MULTIPLE_BANK_RESPONSE) + sizeof(ST_TRANS_INQUIRY) +
                 sizeof(ST_UNIQUE_ID) + sizeof(ST_TRANS_PAYMENT_PRINT) + sizeof(ST_PCI_24H_RESET_INFO) +
                 sizeof(ST_ALLOWED_KDV_INFO) + sizeof(ST_NACE_INFO));
}

/* The journal, file-system and database records as a C99 caller lays them out. */
int zeplink_c99_storage_probe(void);
int zeplink_c99_storage_probe(void) {
    ST_EKU_APP_INFO a;
    ST_DATABASE_RESULT r;
    a.size = (uint32_t)sizeof a;
    a.Buffer = 0;
    r.size = (uint32_t)sizeof r;
    r.pstLineArray = 0;
    return (int)(a.size + r.size + sizeof(ST_EKU_MODULE_INFO) + sizeof(ST_EKU_HEADER) + sizeof(ST_MODULE_USAGE_INFO) +
                 sizeof(ST_FILE_INFO) + sizeof(ST_DATABASE_LINE) + sizeof(ST_DATABASE_COLOMN));
}

/* The handle-less surface as a C99 caller names it. */
int zeplink_c99_handleless_probe(void);
int zeplink_c99_handleless_probe(void) {
    uint32_t (*ping)(uint32_t) = FiscalPrinter_Ping;
    uint32_t (*logout)(void) = FiscalPrinter_FunctionCashierLogout;
    uint64_t (*handle)(void) = FiscalPrinter_GetHandle;
    uint32_t (*plus)(uint32_t, char *, int32_t, uint16_t, uint32_t) = Json_FiscalPrinter_Plus;
    return (ping != 0) + (logout != 0) + (handle != 0) + (plus != 0);
}
