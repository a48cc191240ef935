/* ZepLink: ticket records and transaction exports.
 *
 * Every record here is a binary contract with callers compiled against it:
 * little-endian integers, natural alignment, and every gap spelled out as a
 * named filler so that the layout is the same under any packing. Records
 * that carry a StructTypeCode begin with a u32 size stamp (0 or the current
 * size names the current layout).
 *
 * Text fields are single-byte ISO-8859-9. Where the ticket parser fills a
 * text of n bytes from the ECR it copies at most m bytes (noted "<= m"); when
 * m = n the field holds a text of full width without a terminator, so pass
 * zeroed records and read such fields with their width as the bound. */
#ifndef ZEPLINK_FISCAL_H
#define ZEPLINK_FISCAL_H

#include "ZepLinkBase.h"

/* Struct type codes: ZepLinkStructCodes.h. */

/* Capacities of the ticket record and of one parse. */
#define ZEPLINK_TICKET_MAX_ITEMS          512
#define ZEPLINK_TICKET_MAX_PAYMENTS       24
#define ZEPLINK_TICKET_MAX_TAX_LINES      8
#define ZEPLINK_TICKET_MAX_PRINTER_LINES  1024
#define ZEPLINK_TICKET_MAX_LOYALTY        8
#define ZEPLINK_BANK_MAX_SUB_PAYMENTS     12
#define ZEPLINK_COMBINED_MAX_SUB_PAYMENTS 4
#define ZEPLINK_COMBINED_MAX_VAT_ROWS     8
#define ZEPLINK_MAX_RETURN_CODES          1024

/* ------------------------------------------------------------------ */
/* Per-sub-command return record (one per reply group of an answer).   */

typedef struct ST_MULTIPLE_RETURN_CODE {
    uint32_t size;               /* 32; the ticket parser clears every record it fills */
    uint32_t subCommand;         /* sub-command the ECR answered */
    uint32_t retcode;            /* 0 success, else the ECR's APP_ERR_* code */
    uint32_t tag;                /* not set by the ticket parser */
    uint16_t indexOfSubCommand;  /* position of the sub-command in the request */
    uint16_t lengthOfData;       /* not set by the ticket parser */
    uint8_t _pad20[4];
    uint8_t *pData;              /* not set by the ticket parser */
} ST_MULTIPLE_RETURN_CODE;

ZEPLINK_ASSERT_SIZE(ST_MULTIPLE_RETURN_CODE, 32);
ZEPLINK_ASSERT_OFFSET(ST_MULTIPLE_RETURN_CODE, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_MULTIPLE_RETURN_CODE, subCommand, 4);
ZEPLINK_ASSERT_OFFSET(ST_MULTIPLE_RETURN_CODE, retcode, 8);
ZEPLINK_ASSERT_OFFSET(ST_MULTIPLE_RETURN_CODE, tag, 12);
ZEPLINK_ASSERT_OFFSET(ST_MULTIPLE_RETURN_CODE, indexOfSubCommand, 16);
ZEPLINK_ASSERT_OFFSET(ST_MULTIPLE_RETURN_CODE, lengthOfData, 18);
ZEPLINK_ASSERT_OFFSET(ST_MULTIPLE_RETURN_CODE, _pad20, 20);
ZEPLINK_ASSERT_OFFSET(ST_MULTIPLE_RETURN_CODE, pData, 24);

/* ------------------------------------------------------------------ */
/* Card read result; also the card part of every ticket payment.       */

typedef struct ST_CARD_INFO {
    uint32_t size;               /* 64; the ticket parser leaves it as it is */
    uint8_t inputType;           /* how the card was read */
    char pan[20];                /* <= 19 from the ticket */
    char holderName[21];         /* <= 20 from the ticket */
    uint8_t type[3];
    uint8_t _reserved49[15];
} ST_CARD_INFO;

ZEPLINK_ASSERT_SIZE(ST_CARD_INFO, 64);
ZEPLINK_ASSERT_OFFSET(ST_CARD_INFO, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_CARD_INFO, inputType, 4);
ZEPLINK_ASSERT_OFFSET(ST_CARD_INFO, pan, 5);
ZEPLINK_ASSERT_OFFSET(ST_CARD_INFO, holderName, 25);
ZEPLINK_ASSERT_OFFSET(ST_CARD_INFO, type, 46);
ZEPLINK_ASSERT_OFFSET(ST_CARD_INFO, _reserved49, 49);

/* ------------------------------------------------------------------ */
/* Ticket: the parts of a payment entry.                               */

/* One bonus (type 4) or discount (type 1) row of a bank payment. */
typedef struct ST_BANK_SUB_PAYMENT_INFO {
    uint16_t type;
    uint8_t _pad2[2];
    uint32_t amount;
    char name[12];               /* <= 11 */
} ST_BANK_SUB_PAYMENT_INFO;

ZEPLINK_ASSERT_SIZE(ST_BANK_SUB_PAYMENT_INFO, 20);
ZEPLINK_ASSERT_OFFSET(ST_BANK_SUB_PAYMENT_INFO, type, 0);
ZEPLINK_ASSERT_OFFSET(ST_BANK_SUB_PAYMENT_INFO, _pad2, 2);
ZEPLINK_ASSERT_OFFSET(ST_BANK_SUB_PAYMENT_INFO, amount, 4);
ZEPLINK_ASSERT_OFFSET(ST_BANK_SUB_PAYMENT_INFO, name, 8);

/* Error texts of a payment; all four take their full width. */
typedef struct ST_PAYMENT_ERR_MESSAGE {
    char ErrorCode[5];           /* <= 5 */
    char ErrorMsg[41];           /* <= 41 */
    char AppErrorCode[5];        /* <= 5 */
    char AppErrorMsg[41];        /* <= 41 */
} ST_PAYMENT_ERR_MESSAGE;

ZEPLINK_ASSERT_SIZE(ST_PAYMENT_ERR_MESSAGE, 92);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_ERR_MESSAGE, ErrorCode, 0);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_ERR_MESSAGE, ErrorMsg, 5);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_ERR_MESSAGE, AppErrorCode, 46);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_ERR_MESSAGE, AppErrorMsg, 51);

/* One VAT row of a combined sub-payment. */
typedef struct ST_KDV {
    uint16_t VatRate;
    uint8_t _pad2[2];
    uint32_t PaymentAmount;
} ST_KDV;

ZEPLINK_ASSERT_SIZE(ST_KDV, 8);
ZEPLINK_ASSERT_OFFSET(ST_KDV, VatRate, 0);
ZEPLINK_ASSERT_OFFSET(ST_KDV, _pad2, 2);
ZEPLINK_ASSERT_OFFSET(ST_KDV, PaymentAmount, 4);

typedef struct ST_COMBINED_SUB_PAYMENT {
    uint8_t PaymentType;
    uint8_t _pad1;
    uint16_t currencyCode;
    uint32_t Amount;
    char szAcquirerID[9];        /* 8 upper-case hex digits, no terminator written */
    char szIssuerID[9];          /* 8 upper-case hex digits, no terminator written */
    char szAuthorizationCode[21]; /* <= 21 */
    uint8_t InstalmentCount;
    char szInstalmentDesc[41];   /* <= 41 */
    char szDescription[33];      /* <= 33 */
    uint8_t VatCount;            /* rows stored in stKdv, at most 8 */
    uint8_t _pad123;
    ST_KDV stKdv[ZEPLINK_COMBINED_MAX_VAT_ROWS];
} ST_COMBINED_SUB_PAYMENT;

ZEPLINK_ASSERT_SIZE(ST_COMBINED_SUB_PAYMENT, 188);
ZEPLINK_ASSERT_OFFSET(ST_COMBINED_SUB_PAYMENT, PaymentType, 0);
ZEPLINK_ASSERT_OFFSET(ST_COMBINED_SUB_PAYMENT, _pad1, 1);
ZEPLINK_ASSERT_OFFSET(ST_COMBINED_SUB_PAYMENT, currencyCode, 2);
ZEPLINK_ASSERT_OFFSET(ST_COMBINED_SUB_PAYMENT, Amount, 4);
ZEPLINK_ASSERT_OFFSET(ST_COMBINED_SUB_PAYMENT, szAcquirerID, 8);
ZEPLINK_ASSERT_OFFSET(ST_COMBINED_SUB_PAYMENT, szIssuerID, 17);
ZEPLINK_ASSERT_OFFSET(ST_COMBINED_SUB_PAYMENT, szAuthorizationCode, 26);
ZEPLINK_ASSERT_OFFSET(ST_COMBINED_SUB_PAYMENT, InstalmentCount, 47);
ZEPLINK_ASSERT_OFFSET(ST_COMBINED_SUB_PAYMENT, szInstalmentDesc, 48);
ZEPLINK_ASSERT_OFFSET(ST_COMBINED_SUB_PAYMENT, szDescription, 89);
ZEPLINK_ASSERT_OFFSET(ST_COMBINED_SUB_PAYMENT, VatCount, 122);
ZEPLINK_ASSERT_OFFSET(ST_COMBINED_SUB_PAYMENT, _pad123, 123);
ZEPLINK_ASSERT_OFFSET(ST_COMBINED_SUB_PAYMENT, stKdv, 124);

typedef struct ST_COMBINED_PAYMENT {
    uint8_t Type;
    uint8_t SubType;
    uint8_t countOfSubPayment;   /* sub-payments stored, at most 4 */
    uint8_t _pad3;
    uint32_t Amount;
    char szTransCode[32];        /* <= 32 */
    ST_COMBINED_SUB_PAYMENT stPayment[ZEPLINK_COMBINED_MAX_SUB_PAYMENTS];
} ST_COMBINED_PAYMENT;

ZEPLINK_ASSERT_SIZE(ST_COMBINED_PAYMENT, 792);
ZEPLINK_ASSERT_OFFSET(ST_COMBINED_PAYMENT, Type, 0);
ZEPLINK_ASSERT_OFFSET(ST_COMBINED_PAYMENT, SubType, 1);
ZEPLINK_ASSERT_OFFSET(ST_COMBINED_PAYMENT, countOfSubPayment, 2);
ZEPLINK_ASSERT_OFFSET(ST_COMBINED_PAYMENT, _pad3, 3);
ZEPLINK_ASSERT_OFFSET(ST_COMBINED_PAYMENT, Amount, 4);
ZEPLINK_ASSERT_OFFSET(ST_COMBINED_PAYMENT, szTransCode, 8);
ZEPLINK_ASSERT_OFFSET(ST_COMBINED_PAYMENT, stPayment, 40);

/* Bank part of a payment; filled only when the payment's BKM id is not 0. */
typedef struct ST_BANK_PAYMENT {
    uint32_t batchNo;
    uint32_t stan;
    uint32_t balance;
    uint16_t bankBkmId;
    uint8_t numberOfdiscount;
    uint8_t numberOfbonus;
    char authorizeCode[7];       /* <= 6 */
    uint8_t transFlag[2];
    char terminalId[9];          /* <= 8 */
    char rrn[13];                /* <= 12 */
    char referenceCodeOfTransaction[17]; /* <= 16 */
    char merchantId[16];         /* <= 15 */
    char bankName[21];           /* <= 20 */
    uint8_t numberOfInstallments;
    uint8_t numberOfsubPayment;  /* rows stored in stBankSubPaymentInfo, at most 12 */
    uint8_t numberOferrorMessage;
    char LoyaltyCustomerId[32];  /* <= 32 */
    char PaymentProvisionId[24]; /* <= 24 */
    uint16_t LoyaltyServiceId;
    uint8_t _pad162[2];
    char BankPaymentUniqueId[17];
    uint8_t _pad181[3];
    ST_BANK_SUB_PAYMENT_INFO stBankSubPaymentInfo[ZEPLINK_BANK_MAX_SUB_PAYMENTS];
    ST_CARD_INFO stCard;
    ST_PAYMENT_ERR_MESSAGE stPaymentErrMessage;
    ST_COMBINED_PAYMENT stCombinedPayment;
} ST_BANK_PAYMENT;

ZEPLINK_ASSERT_SIZE(ST_BANK_PAYMENT, 1372);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, batchNo, 0);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, stan, 4);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, balance, 8);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, bankBkmId, 12);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, numberOfdiscount, 14);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, numberOfbonus, 15);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, authorizeCode, 16);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, transFlag, 23);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, terminalId, 25);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, rrn, 34);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, referenceCodeOfTransaction, 47);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, merchantId, 64);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, bankName, 80);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, numberOfInstallments, 101);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, numberOfsubPayment, 102);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, numberOferrorMessage, 103);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, LoyaltyCustomerId, 104);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, PaymentProvisionId, 136);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, LoyaltyServiceId, 160);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, _pad162, 162);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, BankPaymentUniqueId, 164);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, _pad181, 181);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, stBankSubPaymentInfo, 184);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, stCard, 424);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, stPaymentErrMessage, 488);
ZEPLINK_ASSERT_OFFSET(ST_BANK_PAYMENT, stCombinedPayment, 580);

/* One payment of the ticket; the slot is the payment's index. */
typedef struct ST_PAYMENT {
    uint8_t flags;
    uint8_t _pad1[3];
    uint32_t dateOfPayment;
    uint64_t typeOfPayment;
    uint8_t subtypeOfPayment;
    uint8_t _pad17[3];
    uint32_t orgAmount;
    uint16_t orgAmountCurrencyCode;
    uint8_t _pad26[2];
    uint32_t payAmount;
    uint16_t payAmountCurrencyCode;
    uint8_t _pad34[2];
    uint32_t cashBackAmountInTL;
    uint32_t cashBackAmountInDoviz;
    char paymentName[24];
    char paymentInfo[24];
    ST_BANK_PAYMENT stBankPayment;
} ST_PAYMENT;

ZEPLINK_ASSERT_SIZE(ST_PAYMENT, 1464);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT, flags, 0);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT, _pad1, 1);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT, dateOfPayment, 4);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT, typeOfPayment, 8);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT, subtypeOfPayment, 16);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT, _pad17, 17);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT, orgAmount, 20);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT, orgAmountCurrencyCode, 24);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT, _pad26, 26);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT, payAmount, 28);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT, payAmountCurrencyCode, 32);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT, _pad34, 34);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT, cashBackAmountInTL, 36);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT, cashBackAmountInDoviz, 40);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT, paymentName, 44);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT, paymentInfo, 68);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT, stBankPayment, 92);

/* ------------------------------------------------------------------ */
/* Ticket: items, VAT lines, printed lines, loyalty entries.           */

/* One sold item; the slot is the item's index. */
typedef struct ST_SALE_INFO {
    uint8_t ItemType;
    uint8_t _pad1[7];
    uint64_t ItemPrice;
    uint64_t IncAmount;
    uint64_t DecAmount;
    uint32_t OrigialItemAmount;
    uint16_t OriginalItemAmountCurrency;
    uint16_t ItemVatRate;
    uint16_t ItemCurrencyType;
    uint8_t ItemVatIndex;
    uint8_t ItemCountPrecision;
    uint32_t ItemCount;
    uint8_t ItemUnitType;
    uint8_t DeptIndex;
    uint8_t _pad50[2];
    uint32_t Flag;
    char Name[33];               /* <= 32 */
    char Barcode[33];            /* <= 32 */
    uint16_t AccommodationTaxRate;
    uint8_t _pad124[4];
    uint64_t AccommodationTaxAmount;
    uint8_t IsExcludingAccommodationTax;
    uint8_t _pad137[7];
} ST_SALE_INFO;

ZEPLINK_ASSERT_SIZE(ST_SALE_INFO, 144);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, ItemType, 0);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, _pad1, 1);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, ItemPrice, 8);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, IncAmount, 16);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, DecAmount, 24);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, OrigialItemAmount, 32);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, OriginalItemAmountCurrency, 36);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, ItemVatRate, 38);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, ItemCurrencyType, 40);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, ItemVatIndex, 42);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, ItemCountPrecision, 43);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, ItemCount, 44);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, ItemUnitType, 48);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, DeptIndex, 49);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, _pad50, 50);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, Flag, 52);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, Name, 56);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, Barcode, 89);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, AccommodationTaxRate, 122);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, _pad124, 124);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, AccommodationTaxAmount, 128);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, IsExcludingAccommodationTax, 136);
ZEPLINK_ASSERT_OFFSET(ST_SALE_INFO, _pad137, 137);

typedef struct ST_TAX_DETAILS {
    uint32_t u32VAT;
    uint32_t u32Amount;
    uint16_t u16VATPercentage;
    uint8_t _pad10[2];
} ST_TAX_DETAILS;

ZEPLINK_ASSERT_SIZE(ST_TAX_DETAILS, 12);
ZEPLINK_ASSERT_OFFSET(ST_TAX_DETAILS, u32VAT, 0);
ZEPLINK_ASSERT_OFFSET(ST_TAX_DETAILS, u32Amount, 4);
ZEPLINK_ASSERT_OFFSET(ST_TAX_DETAILS, u16VATPercentage, 8);
ZEPLINK_ASSERT_OFFSET(ST_TAX_DETAILS, _pad10, 10);

/* One printed line, the ECR's 56 bytes unchanged. lineLen is as the ECR
 * sent it and is not bounded by the parser: read at most sizeof line. */
typedef struct ST_PRINTER_COPY {
    uint32_t Flag;
    uint8_t lineLen;
    char line[51];
} ST_PRINTER_COPY;

ZEPLINK_ASSERT_SIZE(ST_PRINTER_COPY, 56);
ZEPLINK_ASSERT_OFFSET(ST_PRINTER_COPY, Flag, 0);
ZEPLINK_ASSERT_OFFSET(ST_PRINTER_COPY, lineLen, 4);
ZEPLINK_ASSERT_OFFSET(ST_PRINTER_COPY, line, 5);

/* A loyalty service; also a record of its own (StructTypeCode 39). */
typedef struct ST_LOYALTY_SERVICE_INFO {
    uint32_t size;               /* 72; not set inside the ticket */
    char name[24];               /* <= 23 from the ticket */
    char CustomerId[32];         /* <= 31 from the ticket */
    uint16_t ServiceId;
    uint16_t u16AppId;
    uint16_t CustomerIdType;
    uint8_t _pad66[2];
    uint32_t TotalDiscountAmount;
} ST_LOYALTY_SERVICE_INFO;

ZEPLINK_ASSERT_SIZE(ST_LOYALTY_SERVICE_INFO, 72);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_SERVICE_INFO, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_SERVICE_INFO, name, 4);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_SERVICE_INFO, CustomerId, 28);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_SERVICE_INFO, ServiceId, 60);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_SERVICE_INFO, u16AppId, 62);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_SERVICE_INFO, CustomerIdType, 64);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_SERVICE_INFO, _pad66, 66);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_SERVICE_INFO, TotalDiscountAmount, 68);

/* ------------------------------------------------------------------ */
/* The ticket record (StructTypeCode 7, 167784 bytes).                 */
/*
 * Counters: the ...InThis fields count what the record holds and grow with
 * every answer parsed into it (items and payments sit at the slot their
 * index names, so a repeated index is counted again); the totalNumberOf...
 * fields are the receipt's counts as the ECR sent them and may exceed the
 * arrays. numberOfPrinterLinesInThis never passes 1024, numberOfLoyaltyInThis
 * never passes 8. rawDataLen never passes 512. */
typedef struct ST_TICKET {
    uint32_t size;
    uint32_t TransactionFlags;
    uint32_t OptionFlags;        /* 0x04 more items, 0x02 more payments, 0x01 more printed lines */
    uint16_t ZNo;
    uint16_t FNo;
    uint16_t EJNo;
    uint8_t _pad18[2];
    uint32_t TotalReceiptAmount;
    uint32_t TotalReceiptTax;
    uint32_t TotalReceiptDiscount;
    uint32_t TotalReceiptIncrement;
    uint32_t CashBackAmount;
    uint32_t TotalReceiptItemCancel;
    uint32_t TotalReceiptPayment;
    uint32_t TotalReceiptReversedPayment;
    uint32_t KasaAvansAmount;
    uint32_t KasaPaymentAmount;
    uint32_t invoiceAmount;
    uint32_t invoiceAmountCurrency;
    uint32_t KatkiPayiAmount;
    uint32_t TaxFreeRefund;
    uint32_t TaxFreeCalculated;
    char szTicketDate[7];        /* six digits YYMMDD; the seventh byte is not written */
    char szTicketTime[7];        /* six digits hhmmss; the seventh byte is not written */
    uint16_t SourceVasAppID;
    uint16_t PaymentVasAppID;
    uint16_t BankVasAppID;
    uint8_t ticketType;
    uint8_t _pad101;
    uint16_t totalNumberOfItems;
    uint16_t numberOfItemsInThis;
    uint16_t totalNumberOfPayments;
    uint16_t numberOfPaymentsInThis;
    uint16_t numberOfLoyaltyInThis;
    char TckNo[12];              /* <= 12 */
    char invoiceNo[25];          /* <= 25 */
    uint8_t _pad149[3];
    uint32_t invoiceDate;        /* seconds since 1970 */
    uint8_t invoiceType;
    uint8_t _pad157[3];
    int32_t totalNumberOfPrinterLines;
    int32_t numberOfPrinterLinesInThis;
    uint8_t uniqueId[24];        /* <= 24 */
    uint8_t rawData[512];        /* <= 512 */
    uint16_t rawDataLen;
    uint8_t UserData[64];        /* <= 64 */
    uint8_t CurrencyProfileIndex;
    char LastPaymentErrorCode[5]; /* <= 4 */
    char LastPaymentErrorMsg[41]; /* <= 40 */
    char BankPaymentUniqueId[17]; /* <= 16 */
    char InvoiceETTN[37];        /* <= 36 */
    char GiderPusulasiBelgeSeri[16]; /* <= 16 */
    char GiderPusulasiBelgeSira[16]; /* <= 16 */
    uint8_t _pad903;
    ST_SALE_INFO SaleInfo[ZEPLINK_TICKET_MAX_ITEMS];
    ST_PAYMENT stPayment[ZEPLINK_TICKET_MAX_PAYMENTS];
    ST_TAX_DETAILS stTaxDetails[ZEPLINK_TICKET_MAX_TAX_LINES];
    ST_PRINTER_COPY stPrinterCopy[ZEPLINK_TICKET_MAX_PRINTER_LINES];
    ST_LOYALTY_SERVICE_INFO stLoyaltyService[ZEPLINK_TICKET_MAX_LOYALTY];
} ST_TICKET;

ZEPLINK_ASSERT_SIZE(ST_TICKET, 167784);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, TransactionFlags, 4);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, OptionFlags, 8);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, ZNo, 12);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, FNo, 14);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, EJNo, 16);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, _pad18, 18);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, TotalReceiptAmount, 20);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, TotalReceiptTax, 24);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, TotalReceiptDiscount, 28);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, TotalReceiptIncrement, 32);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, CashBackAmount, 36);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, TotalReceiptItemCancel, 40);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, TotalReceiptPayment, 44);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, TotalReceiptReversedPayment, 48);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, KasaAvansAmount, 52);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, KasaPaymentAmount, 56);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, invoiceAmount, 60);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, invoiceAmountCurrency, 64);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, KatkiPayiAmount, 68);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, TaxFreeRefund, 72);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, TaxFreeCalculated, 76);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, szTicketDate, 80);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, szTicketTime, 87);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, SourceVasAppID, 94);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, PaymentVasAppID, 96);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, BankVasAppID, 98);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, ticketType, 100);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, _pad101, 101);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, totalNumberOfItems, 102);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, numberOfItemsInThis, 104);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, totalNumberOfPayments, 106);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, numberOfPaymentsInThis, 108);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, numberOfLoyaltyInThis, 110);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, TckNo, 112);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, invoiceNo, 124);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, _pad149, 149);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, invoiceDate, 152);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, invoiceType, 156);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, _pad157, 157);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, totalNumberOfPrinterLines, 160);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, numberOfPrinterLinesInThis, 164);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, uniqueId, 168);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, rawData, 192);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, rawDataLen, 704);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, UserData, 706);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, CurrencyProfileIndex, 770);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, LastPaymentErrorCode, 771);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, LastPaymentErrorMsg, 776);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, BankPaymentUniqueId, 817);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, InvoiceETTN, 834);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, GiderPusulasiBelgeSeri, 871);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, GiderPusulasiBelgeSira, 887);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, _pad903, 903);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, SaleInfo, 904);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, stPayment, 74632);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, stTaxDetails, 109768);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, stPrinterCopy, 109864);
ZEPLINK_ASSERT_OFFSET(ST_TICKET, stLoyaltyService, 167208);

/* ------------------------------------------------------------------ */
/* Input records of the receipt commands.                              */

typedef struct ST_ITEM_PROMOTION {
    uint8_t type;                /* 0 = no promotion */
    uint8_t _pad1[3];
    uint32_t amount;
    char ticketMsg[33];
    uint8_t _pad41[3];
} ST_ITEM_PROMOTION;

ZEPLINK_ASSERT_SIZE(ST_ITEM_PROMOTION, 44);
ZEPLINK_ASSERT_OFFSET(ST_ITEM_PROMOTION, type, 0);
ZEPLINK_ASSERT_OFFSET(ST_ITEM_PROMOTION, _pad1, 1);
ZEPLINK_ASSERT_OFFSET(ST_ITEM_PROMOTION, amount, 4);
ZEPLINK_ASSERT_OFFSET(ST_ITEM_PROMOTION, ticketMsg, 8);
ZEPLINK_ASSERT_OFFSET(ST_ITEM_PROMOTION, _pad41, 41);

/* Item sale (StructTypeCode 12, 240 bytes).
 * The type, subtype and unit codes are the ECR's: the library passes them
 * on unchanged and the ECR decides what they mean (see its documentation).
 * The demo and the tests sell with type 1 on a department (deptIndex 1 or
 * more); the simulated ECR takes any type and refuses a zero amount or
 * count and a precision above 6. */
typedef struct ST_ITEM {
    uint32_t size;               /* sizeof(ST_ITEM) */
    uint8_t type;                /* the ECR's item type; 9 = matrahsiz sale */
    uint8_t subType;
    uint8_t deptIndex;           /* the ECR's department */
    uint8_t unitType;            /* the ECR's unit code */
    uint32_t amount;             /* unit price, an integer in the currency's smallest unit
                                    (250 is 2,50 TL) */
    uint16_t currency;           /* ISO 4217 number: 949 = Turkish lira */
    uint8_t _pad14[2];
    uint32_t count;              /* quantity scaled by countPrecition: 1500 with 3 is 1.5 */
    uint32_t flag;
    uint8_t countPrecition;      /* decimal places of count (0: whole units) */
    uint8_t pluPriceIndex;
    char name[33];
    char barcode[33];
    char firm[25];
    char invoiceNo[25];
    char subscriberId[25];
    char tckno[17];              /* at most 12 characters are sent */
    char szDate[7];              /* YYMMDD, empty for no date */
    uint8_t _pad191;
    ST_ITEM_PROMOTION promotion;
    uint16_t OnlineInvoiceItemExceptionCode;
    uint8_t _pad238[2];
} ST_ITEM;

ZEPLINK_ASSERT_SIZE(ST_ITEM, 240);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, type, 4);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, subType, 5);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, deptIndex, 6);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, unitType, 7);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, amount, 8);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, currency, 12);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, _pad14, 14);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, count, 16);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, flag, 20);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, countPrecition, 24);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, pluPriceIndex, 25);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, name, 26);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, barcode, 59);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, firm, 92);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, invoiceNo, 117);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, subscriberId, 142);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, tckno, 167);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, szDate, 184);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, _pad191, 191);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, promotion, 192);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, OnlineInvoiceItemExceptionCode, 236);
ZEPLINK_ASSERT_OFFSET(ST_ITEM, _pad238, 238);

/* The original transaction of a payment reversal or refund
 * (offsets 44 to 111 of ST_PAYMENT_REQUEST). */
typedef struct ST_ORG_TRANS_DATA {
    uint32_t TransactionAmount;
    uint32_t LoyaltyAmount;
    uint16_t NumberOfinstallments;
    uint8_t AuthorizationCode[6];
    uint8_t rrn[12];
    uint8_t TransactionDate[5];
    uint8_t MerchantId[15];
    uint8_t TransactionType;
    uint8_t referenceCodeOfTransaction[16];
    uint8_t _pad65[3];
} ST_ORG_TRANS_DATA;

ZEPLINK_ASSERT_SIZE(ST_ORG_TRANS_DATA, 68);
ZEPLINK_ASSERT_OFFSET(ST_ORG_TRANS_DATA, TransactionAmount, 0);
ZEPLINK_ASSERT_OFFSET(ST_ORG_TRANS_DATA, LoyaltyAmount, 4);
ZEPLINK_ASSERT_OFFSET(ST_ORG_TRANS_DATA, NumberOfinstallments, 8);
ZEPLINK_ASSERT_OFFSET(ST_ORG_TRANS_DATA, AuthorizationCode, 10);
ZEPLINK_ASSERT_OFFSET(ST_ORG_TRANS_DATA, rrn, 16);
ZEPLINK_ASSERT_OFFSET(ST_ORG_TRANS_DATA, TransactionDate, 28);
ZEPLINK_ASSERT_OFFSET(ST_ORG_TRANS_DATA, MerchantId, 33);
ZEPLINK_ASSERT_OFFSET(ST_ORG_TRANS_DATA, TransactionType, 48);
ZEPLINK_ASSERT_OFFSET(ST_ORG_TRANS_DATA, referenceCodeOfTransaction, 49);
ZEPLINK_ASSERT_OFFSET(ST_ORG_TRANS_DATA, _pad65, 65);

/* Payment request (StructTypeCode 10, 768 bytes).
 * The payment type codes, subtypes other than 3, transaction flags and
 * input bits are the ECR's: the library passes them on unchanged and the
 * ECR decides what they mean (see its documentation). The demo pays with
 * type 1 (cash) and type 4 with a bankBkmId (bank card); the simulated ECR
 * takes any type, treats a payment with a bankBkmId as a bank card (at most
 * the amount left) and any other as cash (more gives change), and refuses
 * a zero amount. */
typedef struct ST_PAYMENT_REQUEST {
    uint32_t size;               /* sizeof(ST_PAYMENT_REQUEST) */
    uint8_t _pad4[4];
    uint64_t typeOfPayment;      /* the ECR's payment type */
    uint32_t subtypeOfPayment;   /* 3 = payment in bonus points */
    uint32_t payAmount;          /* an integer in the currency's smallest unit (250 is 2,50 TL) */
    uint32_t payAmountBonus;     /* the same unit; must equal payAmount with subtype 3, else 0 */
    uint16_t payAmountCurrencyCode;   /* ISO 4217 number: 949 = Turkish lira */
    uint16_t bankBkmId;          /* the bank's BKM id for a card payment, else 0 */
    uint16_t numberOfinstallments;
    uint8_t terminalId[8];
    uint8_t _pad42[2];
    ST_ORG_TRANS_DATA OrgTransData;
    uint32_t batchNo;
    uint32_t stanNo;
    uint16_t rawDataLen;
    uint8_t rawData[512];
    char paymentName[24];
    char paymentInfo[24];
    uint8_t _pad682[2];
    uint32_t transactionFlag;
    uint32_t flags;
    char LoyaltyCustomerId[32];
    char PaymentProvisionId[24];
    uint16_t LoyaltyServiceId;   /* 0 = no loyalty service */
    char BankPaymentUniqueId[17];
    uint8_t AllowedInput;
} ST_PAYMENT_REQUEST;

ZEPLINK_ASSERT_SIZE(ST_PAYMENT_REQUEST, 768);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, _pad4, 4);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, typeOfPayment, 8);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, subtypeOfPayment, 16);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, payAmount, 20);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, payAmountBonus, 24);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, payAmountCurrencyCode, 28);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, bankBkmId, 30);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, numberOfinstallments, 32);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, terminalId, 34);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, _pad42, 42);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, OrgTransData, 44);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, batchNo, 112);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, stanNo, 116);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, rawDataLen, 120);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, rawData, 122);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, paymentName, 634);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, paymentInfo, 658);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, _pad682, 682);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, transactionFlag, 684);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, flags, 688);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, LoyaltyCustomerId, 692);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, PaymentProvisionId, 724);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, LoyaltyServiceId, 748);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, BankPaymentUniqueId, 750);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_REQUEST, AllowedInput, 767);

/* Invoice data (StructTypeCode 11, 64 bytes). */
typedef struct ST_INVOICE_INFO {
    uint32_t size;
    uint8_t source;
    char no[25];
    uint8_t date[3];             /* packed BCD YY MM DD */
    char tck_no[12];
    char vk_no[12];
    uint8_t _pad57[3];
    uint32_t flag;
} ST_INVOICE_INFO;

ZEPLINK_ASSERT_SIZE(ST_INVOICE_INFO, 64);
ZEPLINK_ASSERT_OFFSET(ST_INVOICE_INFO, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_INVOICE_INFO, source, 4);
ZEPLINK_ASSERT_OFFSET(ST_INVOICE_INFO, no, 5);
ZEPLINK_ASSERT_OFFSET(ST_INVOICE_INFO, date, 30);
ZEPLINK_ASSERT_OFFSET(ST_INVOICE_INFO, tck_no, 33);
ZEPLINK_ASSERT_OFFSET(ST_INVOICE_INFO, vk_no, 45);
ZEPLINK_ASSERT_OFFSET(ST_INVOICE_INFO, _pad57, 57);
ZEPLINK_ASSERT_OFFSET(ST_INVOICE_INFO, flag, 60);

/* Buyer data of an online tax-free sale (StructTypeCode 38, 352 bytes). */
typedef struct ST_TAXFREE_INFO {
    uint32_t size;
    char BuyerName[65];
    char BuyerSurname[65];
    char VKN[25];
    uint8_t IDDate[7];           /* passed through as stored */
    char City[25];
    char Country[25];
    char CountryCode[25];
    uint8_t _unused241[7];
    char Ettn[37];
    char Identifier[65];
    uint8_t _pad350[2];
} ST_TAXFREE_INFO;

ZEPLINK_ASSERT_SIZE(ST_TAXFREE_INFO, 352);
ZEPLINK_ASSERT_OFFSET(ST_TAXFREE_INFO, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_TAXFREE_INFO, BuyerName, 4);
ZEPLINK_ASSERT_OFFSET(ST_TAXFREE_INFO, BuyerSurname, 69);
ZEPLINK_ASSERT_OFFSET(ST_TAXFREE_INFO, VKN, 134);
ZEPLINK_ASSERT_OFFSET(ST_TAXFREE_INFO, IDDate, 159);
ZEPLINK_ASSERT_OFFSET(ST_TAXFREE_INFO, City, 166);
ZEPLINK_ASSERT_OFFSET(ST_TAXFREE_INFO, Country, 191);
ZEPLINK_ASSERT_OFFSET(ST_TAXFREE_INFO, CountryCode, 216);
ZEPLINK_ASSERT_OFFSET(ST_TAXFREE_INFO, _unused241, 241);
ZEPLINK_ASSERT_OFFSET(ST_TAXFREE_INFO, Ettn, 248);
ZEPLINK_ASSERT_OFFSET(ST_TAXFREE_INFO, Identifier, 285);
ZEPLINK_ASSERT_OFFSET(ST_TAXFREE_INFO, _pad350, 350);

/* ------------------------------------------------------------------ */
/* Transaction lifecycle records.                                      */

/* Counters of a closed receipt (StructTypeCode 57, 12 bytes). */
typedef struct ST_CLOSE {
    uint32_t size;               /* 12, set by the caller */
    uint16_t EkuNo;
    uint16_t ZNo;
    uint16_t FisNo;
    uint8_t _pad10[2];
} ST_CLOSE;

ZEPLINK_ASSERT_SIZE(ST_CLOSE, 12);
ZEPLINK_ASSERT_OFFSET(ST_CLOSE, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_CLOSE, EkuNo, 4);
ZEPLINK_ASSERT_OFFSET(ST_CLOSE, ZNo, 6);
ZEPLINK_ASSERT_OFFSET(ST_CLOSE, FisNo, 8);
ZEPLINK_ASSERT_OFFSET(ST_CLOSE, _pad10, 10);

/* A cashier row (StructTypeCode 15, 40 bytes); the echo embeds one. */
typedef struct ST_CASHIER {
    uint32_t size;
    uint16_t index;
    uint8_t _pad6[2];
    uint32_t flags;
    char name[25];
    uint8_t _pad37[3];
} ST_CASHIER;

ZEPLINK_ASSERT_SIZE(ST_CASHIER, 40);
ZEPLINK_ASSERT_OFFSET(ST_CASHIER, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_CASHIER, index, 4);
ZEPLINK_ASSERT_OFFSET(ST_CASHIER, _pad6, 6);
ZEPLINK_ASSERT_OFFSET(ST_CASHIER, flags, 8);
ZEPLINK_ASSERT_OFFSET(ST_CASHIER, name, 12);
ZEPLINK_ASSERT_OFFSET(ST_CASHIER, _pad37, 37);

typedef struct ST_ECHO_DATE {
    uint8_t day;
    uint8_t month;
    uint16_t year;               /* two-digit year, 0-99 */
} ST_ECHO_DATE;

ZEPLINK_ASSERT_SIZE(ST_ECHO_DATE, 4);
ZEPLINK_ASSERT_OFFSET(ST_ECHO_DATE, day, 0);
ZEPLINK_ASSERT_OFFSET(ST_ECHO_DATE, month, 1);
ZEPLINK_ASSERT_OFFSET(ST_ECHO_DATE, year, 2);

typedef struct ST_ECHO_TIME {
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t _pad3;
} ST_ECHO_TIME;

ZEPLINK_ASSERT_SIZE(ST_ECHO_TIME, 4);
ZEPLINK_ASSERT_OFFSET(ST_ECHO_TIME, hour, 0);
ZEPLINK_ASSERT_OFFSET(ST_ECHO_TIME, minute, 1);
ZEPLINK_ASSERT_OFFSET(ST_ECHO_TIME, second, 2);
ZEPLINK_ASSERT_OFFSET(ST_ECHO_TIME, _pad3, 3);

/* ECR status (StructTypeCode 5, 144 bytes). */
typedef struct ST_ECHO {
    uint32_t size;               /* stamped 144 after the exchange */
    uint32_t retcode;
    uint32_t status;
    uint8_t kvc[8];
    uint8_t ecrMode;
    uint8_t _pad21;
    uint16_t mtuSize;
    char szEcrVersion[16];       /* <= 16 */
    char szEcrNewVersion[16];    /* <= 16 */
    uint16_t EkuNo;
    uint16_t ZNo;
    uint16_t FisNo;
    uint8_t _pad62[2];
    uint64_t Handle;
    uint8_t UniqueID[24];
    ST_ECHO_DATE date;
    ST_ECHO_TIME time;
    ST_CASHIER activeCashier;
} ST_ECHO;

ZEPLINK_ASSERT_SIZE(ST_ECHO, 144);
ZEPLINK_ASSERT_OFFSET(ST_ECHO, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_ECHO, retcode, 4);
ZEPLINK_ASSERT_OFFSET(ST_ECHO, status, 8);
ZEPLINK_ASSERT_OFFSET(ST_ECHO, kvc, 12);
ZEPLINK_ASSERT_OFFSET(ST_ECHO, ecrMode, 20);
ZEPLINK_ASSERT_OFFSET(ST_ECHO, _pad21, 21);
ZEPLINK_ASSERT_OFFSET(ST_ECHO, mtuSize, 22);
ZEPLINK_ASSERT_OFFSET(ST_ECHO, szEcrVersion, 24);
ZEPLINK_ASSERT_OFFSET(ST_ECHO, szEcrNewVersion, 40);
ZEPLINK_ASSERT_OFFSET(ST_ECHO, EkuNo, 56);
ZEPLINK_ASSERT_OFFSET(ST_ECHO, ZNo, 58);
ZEPLINK_ASSERT_OFFSET(ST_ECHO, FisNo, 60);
ZEPLINK_ASSERT_OFFSET(ST_ECHO, _pad62, 62);
ZEPLINK_ASSERT_OFFSET(ST_ECHO, Handle, 64);
ZEPLINK_ASSERT_OFFSET(ST_ECHO, UniqueID, 72);
ZEPLINK_ASSERT_OFFSET(ST_ECHO, date, 96);
ZEPLINK_ASSERT_OFFSET(ST_ECHO, time, 100);
ZEPLINK_ASSERT_OFFSET(ST_ECHO, activeCashier, 104);

/* ------------------------------------------------------------------ */
/* Ticket response parser.                                             */

/* Decodes one answer of the fiscal-printer mode.
 *   phTrx    in: the handle expected (0 = none yet); out: the answer's handle
 *   results  room for 1024 records; one per reply group from index 0
 *   count    out: reply groups stored (set to 0 first)
 *   replyTag the answer's message type, or 0 when reply starts with the
 *            message TLV itself
 *   reply    the answer's TLV list (or the whole message TLV), len bytes
 *   ticket   the ticket to fill, or null
 * Returns 0, the ECR's error code, 0x92B (wrong message family), 0x823
 * (reply group without return code, index or sub-command), 0x90D (a reply
 * group names another transaction), 0xF022 or 0xF02A (record conversion).
 * Nothing is read beyond reply + len. */
ZEPLINK_API uint32_t parse_FP3(uint64_t *phTrx, ST_MULTIPLE_RETURN_CODE *results, uint16_t *count,
                               uint32_t replyTag, const uint8_t *reply, uint16_t len,
                               ST_TICKET *ticket);

#endif
