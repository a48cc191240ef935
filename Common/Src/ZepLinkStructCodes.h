/* ZepLink: the StructTypeCode of every record that begins with a size stamp.
 * A caller that converts records itself names their type with these codes;
 * 16, 21 and 30 belong to no record. */
#ifndef ZEPLINK_STRUCT_CODES_H
#define ZEPLINK_STRUCT_CODES_H

/* Maps each size-stamped record type to a fixed number, which is needed because the stamp gives
   only a length: ST_EKU_APP_INFO and ST_MODULE_USAGE_INFO are both 56 bytes, yet have codes 27 and
   46. Callers compile these values in, so renumbering one would make existing callers name the
   wrong record. */
#define ZEPLINK_STRUCT_FILE_INFO                  1
/* Covers only the outer 24-byte record. The line and column records it points to begin with an
   index and a data type instead of a size stamp, so they have no code. */
#define ZEPLINK_STRUCT_DATABASE_RESULT            2
#define ZEPLINK_STRUCT_PAIRING_REQUEST            3
#define ZEPLINK_STRUCT_PAIRING_RESPONSE           4
#define ZEPLINK_STRUCT_ECHO                       5
#define ZEPLINK_STRUCT_USER_MESSAGE               6
#define ZEPLINK_STRUCT_TICKET                     7
#define ZEPLINK_STRUCT_PLU_RECORD                 8
#define ZEPLINK_STRUCT_PLU_GROUP                  9
#define ZEPLINK_STRUCT_PAYMENT_REQUEST            10
#define ZEPLINK_STRUCT_INVOICE_INFO               11
#define ZEPLINK_STRUCT_ITEM                       12
#define ZEPLINK_STRUCT_MULTIPLE_RETURN_CODE       13
#define ZEPLINK_STRUCT_UNIQUE_ID                  14
#define ZEPLINK_STRUCT_CASHIER                    15
#define ZEPLINK_STRUCT_TAX_RATE                   17
#define ZEPLINK_STRUCT_DEPARTMENT                 18
#define ZEPLINK_STRUCT_PAYMENT_APPLICATION_INFO   19
#define ZEPLINK_STRUCT_TICKET_HEADER              20
#define ZEPLINK_STRUCT_FUNCTION_PARAMETERS        22
#define ZEPLINK_STRUCT_Z_REPORT                   23
#define ZEPLINK_STRUCT_MULTIPLE_BANK_RESP         24
/* One code covers the whole 292-byte record; the device and journal parts nested in it carry no
   stamp of their own. */
#define ZEPLINK_STRUCT_EKU_MODULE_INFO            25
#define ZEPLINK_STRUCT_EKU_HEADER                 26
#define ZEPLINK_STRUCT_EKU_APP_INFO               27
#define ZEPLINK_STRUCT_CARD_INFO                  28
#define ZEPLINK_STRUCT_CONDITION                  29
#define ZEPLINK_STRUCT_TRANS_INQUIRY              31
#define ZEPLINK_STRUCT_TRANS_PAYMENT_PRINT        32
#define ZEPLINK_STRUCT_USER_MESSAGE_EX            33
/* The stamp for this code is 328 and for the next one 272; both records also accept 0 for the
   current layout. */
#define ZEPLINK_STRUCT_INTERFACE_XML_DATA         34
#define ZEPLINK_STRUCT_GLOBAL_XML_DATA            35
#define ZEPLINK_STRUCT_HANDLE_LIST                36
#define ZEPLINK_STRUCT_ONLINE_INVOICE_INFO        37
#define ZEPLINK_STRUCT_TAXFREE_INFO               38
#define ZEPLINK_STRUCT_LOYALTY_SERVICE_INFO       39
#define ZEPLINK_STRUCT_VAS_PAYMENT_SERVICE_INFO   40
#define ZEPLINK_STRUCT_LOYALTY_SERVICE_REQ        41
#define ZEPLINK_STRUCT_LOYALTY_PROCESS            42
#define ZEPLINK_STRUCT_EXCHANGE_PROFILE           43
#define ZEPLINK_STRUCT_DM_REPORT                  44
#define ZEPLINK_STRUCT_PAYMENT_RESPONSE           45
#define ZEPLINK_STRUCT_MODULE_USAGE_INFO          46
#define ZEPLINK_STRUCT_SMM_DATA                   47
#define ZEPLINK_STRUCT_GIDER_PUSULASI             48
#define ZEPLINK_STRUCT_EBILET                     49
#define ZEPLINK_STRUCT_E_IRSALIYE_BILGI           50
#define ZEPLINK_STRUCT_PCI_24H_RESET_INFO         51
#define ZEPLINK_STRUCT_Z_REPORT_P16               52
#define ZEPLINK_STRUCT_ALLOWED_KDV_INFO           53
#define ZEPLINK_STRUCT_NACE_INFO                  54
#define ZEPLINK_STRUCT_LAST_TRANS_INFO            55
#define ZEPLINK_STRUCT_SMM_BILGI_FISI_DATA        56
/* Highest value in the list, so a larger number cannot collide with an existing code. */
#define ZEPLINK_STRUCT_CLOSE                      57

#endif
