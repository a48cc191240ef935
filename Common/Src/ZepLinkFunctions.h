/* ZepLink: the ECR's numbered functions, its reports, banking functions,
 * inquiries and unique ids, the payment ticket and single data items.
 *
 * A function command sends message 0xFF8B83 (an encrypted type: the
 * interface must be paired, or the ECR must allow plain types) whose first
 * TLV is the function number. The short functions (cashier login, logout and
 * definition, drawer, clock check, paper eject) wait a fixed 10000 ms; the
 * others wait the caller's time-out. The data items travel in clear
 * (0xFF8A80 to read, 0xFF8A81 to set).
 *
 * Every export returns 0 or a result code: the handle prologue's
 * 0xF032-0xF035, 0xF002 (a required pointer is null), 0xF022 (no memory),
 * 0xF02A (a record's size stamp names no layout while IsCheckStructVersion
 * is on), 0xF03E (the request does not fit the 24576-byte work buffer:
 * nothing is sent), the link's and the ECR's codes, 0x824 (an answer of
 * another message family) and 0x823 (the answer lacks its result code or an
 * item the command needs).
 *
 * Report records are written only where the answer carries a field (the Z
 * and DM readers leave the rest as the caller gave it: pass them zeroed);
 * the P16 reader clears its record first. Text fields read raw are
 * terminated only when the ECR's value is shorter than the field. */
#ifndef ZEPLINK_FUNCTIONS_H
#define ZEPLINK_FUNCTIONS_H

#include "ZepLinkBase.h"
#include "ZepLinkDocuments.h"
#include "ZepLinkEcrData.h"
#include "ZepLinkFiscal.h"

#define ZEPLINK_STRUCT_UNIQUE_ID            14
#define ZEPLINK_STRUCT_FUNCTION_PARAMETERS  22
#define ZEPLINK_STRUCT_Z_REPORT             23
#define ZEPLINK_STRUCT_MULTIPLE_BANK_RESP   24
#define ZEPLINK_STRUCT_TRANS_INQUIRY        31
#define ZEPLINK_STRUCT_TRANS_PAYMENT_PRINT  32
#define ZEPLINK_STRUCT_DM_REPORT            44
#define ZEPLINK_STRUCT_PAYMENT_RESPONSE     45
#define ZEPLINK_STRUCT_PCI_24H_RESET_INFO   51
#define ZEPLINK_STRUCT_Z_REPORT_P16         52
#define ZEPLINK_STRUCT_ALLOWED_KDV_INFO     53
#define ZEPLINK_STRUCT_NACE_INFO            54
#define ZEPLINK_STRUCT_LAST_TRANS_INFO      55

#define ZEPLINK_MAX_BANK_RESPONSES 1024

/* ---- Report parameters ---------------------------------------------------- */

typedef struct ST_FUNCTION_DATE {
    uint8_t day;                 /* 0: no date-time at this end of the range */
    uint8_t month;
    uint16_t year;               /* four digits; its low two are sent */
} ST_FUNCTION_DATE;

typedef struct ST_FUNCTION_TIME {
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
} ST_FUNCTION_TIME;

typedef struct ST_FUNCTION_RANGE_END {
    uint32_t ZNo;                /* 0 = not given; six digits are sent */
    uint32_t FNo;                /* 0 = not given */
    ST_FUNCTION_DATE date;
    ST_FUNCTION_TIME time;
    uint8_t _pad15;
} ST_FUNCTION_RANGE_END;

typedef struct ST_FUNCTION_PASSWORD {
    char supervisor[13];         /* empty = not sent; at most 13 characters */
    char cashier[13];            /* carried, never sent */
} ST_FUNCTION_PASSWORD;

/* Which report the ECR prints or returns (StructTypeCode 22, 68 bytes). */
typedef struct ST_FUNCTION_PARAMETERS {
    uint32_t size;
    uint32_t EKUNo;              /* 0 = not given */
    ST_FUNCTION_PASSWORD Password;
    uint8_t _pad34[2];
    ST_FUNCTION_RANGE_END start;
    ST_FUNCTION_RANGE_END finish;
} ST_FUNCTION_PARAMETERS;

ZEPLINK_ASSERT_SIZE(ST_FUNCTION_PARAMETERS, 68);
ZEPLINK_ASSERT_OFFSET(ST_FUNCTION_PARAMETERS, EKUNo, 4);
ZEPLINK_ASSERT_OFFSET(ST_FUNCTION_PARAMETERS, Password, 8);
ZEPLINK_ASSERT_OFFSET(ST_FUNCTION_PARAMETERS, start, 36);
ZEPLINK_ASSERT_OFFSET(ST_FUNCTION_PARAMETERS, finish, 52);
ZEPLINK_ASSERT_SIZE(ST_FUNCTION_RANGE_END, 16);
ZEPLINK_ASSERT_OFFSET(ST_FUNCTION_RANGE_END, date, 8);
ZEPLINK_ASSERT_OFFSET(ST_FUNCTION_RANGE_END, time, 12);

/* ---- Z report ------------------------------------------------------------------ */

typedef struct ST_Z_DEPARTMENT {
    uint64_t totalAmount;
    uint64_t totalQuantity;
    char name[25];               /* <= 24 are written */
    uint8_t _pad41[7];
} ST_Z_DEPARTMENT;

typedef struct ST_Z_EXCHANGE {
    uint64_t totalAmount;
    uint64_t totalAmountInTL;
    char name[13];               /* <= 12 */
    uint8_t _pad29[3];
} ST_Z_EXCHANGE;

typedef struct ST_Z_TAX {
    uint64_t totalAmount;
    uint64_t totalTax;
    uint16_t taxRate;
    uint8_t _pad18[6];
} ST_Z_TAX;

typedef struct ST_Z_CASHIER {
    uint64_t totalAmount;
    char name[12];               /* <= 11 */
    uint8_t _pad20[4];
} ST_Z_CASHIER;

typedef struct ST_Z_SEATS {
    uint16_t KoltukSayisi;
    uint16_t reserved;
    uint8_t _pad4[4];
    uint64_t totalAmount;
    uint64_t totalTax;
} ST_Z_SEATS;

typedef struct ST_Z_CINEMA {
    ST_Z_SEATS sale;
    ST_Z_SEATS refund;
    ST_Z_SEATS invoiceSale;
} ST_Z_CINEMA;

/* A stored Z report (StructTypeCode 23, 2040 bytes). */
typedef struct ST_Z_REPORT {
    uint32_t StructSize;
    uint8_t Date[3];             /* the ECR's BCD date bytes */
    uint8_t Time[2];             /* BCD hour and minute */
    uint8_t _pad9[3];
    uint32_t FNo;
    uint32_t ZNo;
    uint32_t EJNo;
    uint32_t increaments;
    uint32_t decreases;
    uint32_t corrections;
    uint32_t fiscalReceipts;
    uint32_t nonfiscalReceipts;
    uint32_t customerReceipts;
    uint32_t voidReceipts;
    uint32_t invoiceSaleReceipts;
    uint32_t yemekcekiReceipts;
    uint32_t carParkingEntryReceipts;
    uint32_t fiscalReportReceipts;
    uint32_t tasnifDisiReceipts;
    uint32_t invoiceReceipts;
    uint32_t matrahsizReceipts;
    uint32_t serviceModeEntry;
    uint32_t advanceReceipts;
    uint32_t openAccountReceipts;
    uint8_t _pad92[4];
    uint64_t IncTotAmount;
    uint64_t DecTotAmount;
    uint64_t SaleVoidTotAmount;
    uint64_t CorrectionTotAmount;
    uint64_t InvoiceSaleTotAmount;   /* not in the answer */
    uint64_t FoodRcptTotAmount;
    uint64_t DailyTotAmount;
    uint64_t DailyTotTax;
    uint64_t CumulativeTotAmount;
    uint64_t CumulativeTotTax;
    uint64_t AvansTotalAmount;
    uint64_t OdemeTotalAmount;
    uint64_t TaxRefundTotalAmount;
    uint64_t MatrahsizTotalAmount;
    uint64_t OpenAccountTotalAmount;
    ST_Z_DEPARTMENT department[12];
    ST_Z_EXCHANGE exchange[6];
    ST_Z_TAX tax[8];
    ST_Z_CASHIER cashier[4];
    uint64_t invoiceTotalAmount;
    uint64_t classicTotalAmount;
    uint64_t e_invoiceTotalAmount;
    uint64_t e_archiveTotalAmount;
    uint64_t creditTotalAmount;
    uint64_t cashTotalAmount;
    uint64_t cashTotal;
    uint64_t creditTotal;
    uint64_t otherTotal;
    uint64_t mobil;
    uint64_t hediyeCeki;
    uint64_t ikram;
    uint64_t odemesiz;
    uint64_t kapora;
    uint64_t puan;
    uint64_t giderPusulasi;
    uint64_t cek;
    uint64_t bankaTransfer;      /* not in the answer */
    uint64_t acikHesap;
    uint64_t eParaAmount;
    uint64_t cardAmount;
    uint64_t fastAmount;
    uint64_t mobileAmount;
    uint64_t otherAmount;
    ST_Z_CINEMA cinema[8];
} ST_Z_REPORT;

ZEPLINK_ASSERT_SIZE(ST_Z_REPORT, 2040);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT, Date, 4);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT, Time, 7);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT, FNo, 12);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT, openAccountReceipts, 88);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT, IncTotAmount, 96);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT, OpenAccountTotalAmount, 208);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT, department, 216);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT, exchange, 792);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT, tax, 984);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT, cashier, 1176);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT, invoiceTotalAmount, 1272);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT, cashTotal, 1320);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT, bankaTransfer, 1408);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT, otherAmount, 1456);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT, cinema, 1464);
ZEPLINK_ASSERT_SIZE(ST_Z_DEPARTMENT, 48);
ZEPLINK_ASSERT_SIZE(ST_Z_EXCHANGE, 32);
ZEPLINK_ASSERT_SIZE(ST_Z_TAX, 24);
ZEPLINK_ASSERT_SIZE(ST_Z_CASHIER, 24);
ZEPLINK_ASSERT_SIZE(ST_Z_CINEMA, 72);

/* ---- Z report in the P16 layout --------------------------------------------------- */

typedef struct ST_P16_INFO_TICKET {
    uint16_t Count;
    uint8_t _pad2[6];
    uint64_t CashAmount;
    uint64_t CreditAmount;
    uint64_t OtherAmount;
} ST_P16_INFO_TICKET;

typedef struct ST_P16_DOCUMENT {
    uint16_t TotalCount;
    uint8_t _pad2[6];
    uint64_t TotalAmount;
    uint64_t TaxAmount_1;
    uint64_t TaxAmount_2;
    uint64_t TaxAmount_3;
    uint64_t TaxAmount_4;
    uint64_t CasPayment;
    uint64_t CreditPayment;
    uint64_t OtherPayment;
} ST_P16_DOCUMENT;

typedef struct ST_P16_CURRENCY {
    char CurrencyCode[3];        /* no terminator */
    uint8_t _pad3;
    uint16_t PaymentCount;
    uint8_t _pad6[2];
    uint64_t TotalAmount;
    uint64_t TotalAmountInTL;
} ST_P16_CURRENCY;

typedef struct ST_P16_PAYMENT {
    uint8_t CurrencyCount;       /* the ECR's count; six places are always read */
    uint8_t _pad1[7];
    ST_P16_CURRENCY currency[6];
} ST_P16_PAYMENT;

typedef struct ST_P16_VAT {
    uint64_t TotalAmount;
    uint16_t Rate;
    uint8_t _pad10[6];
    uint64_t TotalVat;
    uint64_t TaxlessAmount;
} ST_P16_VAT;

typedef struct ST_P16_DEPARTMENT {
    char Name[12];
    uint8_t _pad12[4];
    uint64_t TotalAmount;
    uint64_t Count;
    uint16_t VatRate;
    uint8_t _pad34[6];
} ST_P16_DEPARTMENT;

typedef struct ST_P16_CASHIER {
    char Name[12];
    uint8_t _pad12[4];
    uint64_t TotalAmount;
} ST_P16_CASHIER;

typedef struct ST_P16_MATRAHSIZ_PAYMENT {
    uint64_t CashAmount;
    uint64_t CreditAmount;
    uint64_t OtherAmount;
} ST_P16_MATRAHSIZ_PAYMENT;

typedef struct ST_P16_MATRAHSIZ {
    uint16_t Count;
    uint8_t _pad2[6];
    uint64_t TotalAmount;
    ST_P16_MATRAHSIZ_PAYMENT stPayment;
} ST_P16_MATRAHSIZ;

/* A stored Z report in the detailed P16 layout (StructTypeCode 52, 4576
 * bytes). Detail records land in the entry their type or index names
 * (information receipts: types 1, 2, 64, 3, 5, 6, 7, 65, 66, 67, 4, 8, 9, 68,
 * 69 in entries 0-14; documents: types 1-7 in 0-6; payments: types 0-8, 65,
 * 66, 64, 10, 9, 11, 12 in 0-15); records naming no entry are skipped. */
typedef struct ST_Z_REPORT_P16 {
    uint32_t size;               /* 0 after a read */
    uint16_t Versiyon;
    uint8_t _pad6[2];
    uint32_t Flag;
    char szDate[11];             /* dd/mm/20yy */
    char szTime[6];              /* hh:mm */
    uint8_t _pad29;
    uint16_t ReceiptSeqNo;       /* modulo 65536 */
    uint16_t ZSeqNo;
    uint16_t EkuNo;
    uint16_t IncrementTotalCount;
    uint8_t _pad38[2];
    uint64_t IncrementTotalAmount;
    uint16_t DecrementTotalCount;
    uint8_t _pad50[6];
    uint64_t DecrementTotalAmount;
    uint16_t CorrectionTotalCount;
    uint8_t _pad66[6];
    uint64_t CorrectionTotalAmount;
    uint16_t FiscalReceiptCount;
    uint16_t NonFiscalReceiptCount;
    uint16_t CustomerReceiptCount;
    uint16_t VoidSaleCount;
    uint64_t VoidSaleTotalAmount;
    char szEcrVersion[13];
    char szUVKN[13];
    uint8_t _pad122[6];
    ST_P16_INFO_TICKET stInfoTicketDetail[16];
    ST_P16_DOCUMENT stECR_Document[8];
    ST_P16_PAYMENT stPaymentDetail[16];
    ST_P16_VAT stVatTable[8];
    uint64_t TotalAmount;
    uint64_t TotalVAT;
    uint64_t CumulativeTotalAmount;
    uint64_t CumulativeTotalVat;
    ST_P16_DEPARTMENT stDepartment[12];
    ST_P16_CASHIER stCashier[4];
    uint64_t TaxFreeRefundAmount;   /* not in the answer */
    ST_P16_MATRAHSIZ stMatrahsiz;
    uint64_t AccommondationTaxAmount;
    uint16_t AccommondationTaxRate;
    uint8_t _pad4570[6];
} ST_Z_REPORT_P16;

ZEPLINK_ASSERT_SIZE(ST_Z_REPORT_P16, 4576);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT_P16, Flag, 8);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT_P16, szDate, 12);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT_P16, szTime, 23);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT_P16, ReceiptSeqNo, 30);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT_P16, IncrementTotalAmount, 40);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT_P16, CorrectionTotalAmount, 72);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT_P16, VoidSaleTotalAmount, 88);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT_P16, szUVKN, 109);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT_P16, stInfoTicketDetail, 128);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT_P16, stECR_Document, 640);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT_P16, stPaymentDetail, 1216);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT_P16, stVatTable, 3648);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT_P16, TotalAmount, 3904);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT_P16, stDepartment, 3936);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT_P16, stCashier, 4416);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT_P16, TaxFreeRefundAmount, 4512);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT_P16, stMatrahsiz, 4520);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT_P16, AccommondationTaxAmount, 4560);
ZEPLINK_ASSERT_OFFSET(ST_Z_REPORT_P16, AccommondationTaxRate, 4568);
ZEPLINK_ASSERT_SIZE(ST_P16_INFO_TICKET, 32);
ZEPLINK_ASSERT_SIZE(ST_P16_DOCUMENT, 72);
ZEPLINK_ASSERT_SIZE(ST_P16_PAYMENT, 152);
ZEPLINK_ASSERT_SIZE(ST_P16_VAT, 32);
ZEPLINK_ASSERT_SIZE(ST_P16_DEPARTMENT, 40);
ZEPLINK_ASSERT_SIZE(ST_P16_CASHIER, 24);

/* ---- DM report -------------------------------------------------------------------- */

typedef struct ST_DM_VAT_GROUP {
    uint64_t VergiToplamTutari;
    uint32_t VergiOrani;         /* low 16 bits written */
    uint8_t _pad12[4];
    uint64_t VergiToplamKDV;
} ST_DM_VAT_GROUP;

typedef struct ST_DM_DOCUMENT_TOTAL {
    uint32_t ToplamAdedi;
    uint8_t _pad4[4];
    uint64_t KDV_Toplami;
    uint64_t SatisTutariToplami;
} ST_DM_DOCUMENT_TOTAL;

typedef struct ST_DM_COUNT_TOTAL {
    uint32_t Adedi;
    uint8_t _pad4[4];
    uint64_t ToplamTutari;
} ST_DM_COUNT_TOTAL;

typedef struct ST_DM_INFO_RECEIPTS {
    ST_DM_COUNT_TOTAL stFaturaBilgi;
    ST_DM_COUNT_TOTAL stYemekKarti;
    ST_DM_COUNT_TOTAL stAvans;
    ST_DM_COUNT_TOTAL stFaturaTahsilati;
    ST_DM_COUNT_TOTAL stCariHesap;
    ST_DM_COUNT_TOTAL stDiger;
    ST_DM_COUNT_TOTAL stGenelToplam;
    uint32_t OtoparkFisiAdedi;
    uint8_t _pad116[4];
    uint64_t MaliFisYemekKartiTutari;
    uint64_t MaliFisFaturaTahsilatTutari;
    uint64_t MaliFisDigerMatrahsiz;
} ST_DM_INFO_RECEIPTS;

typedef struct ST_DM_OTHER_DOCUMENTS {
    ST_DM_DOCUMENT_TOTAL stFatura;
    ST_DM_DOCUMENT_TOTAL stSMM;
    ST_DM_DOCUMENT_TOTAL stGiderPusulasi;
    ST_DM_DOCUMENT_TOTAL stMM;
    ST_DM_DOCUMENT_TOTAL stBilet;
} ST_DM_OTHER_DOCUMENTS;

typedef struct ST_DM_DOCUMENTS {
    ST_DM_DOCUMENT_TOTAL stOKCFisi;
    ST_DM_INFO_RECEIPTS stBilgiFisleri;
    ST_DM_OTHER_DOCUMENTS stDiger;
} ST_DM_DOCUMENTS;

typedef struct ST_DM_PAYMENTS {
    uint64_t Nakit;
    uint64_t KrediKarti;
    uint64_t SanalPos;
    uint64_t HediyeKarti;
    uint64_t HavaleEFT;
    uint64_t E_ParaHizliPara;
    uint64_t SenetCek;
    uint64_t KrediliVadeliAcikHesap;
    uint64_t YemekKarti;
    uint64_t Diger;
} ST_DM_PAYMENTS;

/* A DM report (StructTypeCode 44, 720 bytes). At most 8 VAT groups are
 * read, whatever KDV_GrupAdedi says; it keeps the ECR's number. */
typedef struct ST_DM_REPORT {
    uint32_t StructSize;
    uint16_t Versiyon;
    char IsyeriVKN[25];          /* <= 24 */
    char RaporUretilmeTarihi[9]; /* ddmm20yy */
    char RaporUretilmeSaati[5];  /* hhmm */
    uint8_t _pad45[3];
    uint32_t AylikRaporNo;
    uint32_t GunlukRaporNo;
    char RaporDonemiBaslangicTarihi[9];
    char RaporDonemiBitisTarihi[9];
    uint8_t _pad74[2];
    uint32_t KDV_GrupAdedi;
    ST_DM_VAT_GROUP stKDV_Grubu[8];
    uint64_t ToplamKDV_Tutari;
    uint64_t ToplamSatisTutari;
    uint64_t BeyanEdilecekKDV_Tutari;
    uint64_t IndirimToplamTutari;
    uint64_t ArtirimToplamTutari;
    uint64_t KumulatifToplamKDV_Tutari;
    uint64_t KumulatifToplamSatisTutari;
    uint32_t IptalEdilenBelgeAdedi;
    uint8_t _pad332[4];
    uint64_t IptalEdilenBelgeToplamTutari;   /* not in the answer */
    ST_DM_DOCUMENTS stOKC_Belge;
    ST_DM_PAYMENTS stOdemeToplami;
    uint32_t EkuNo;              /* low 16 bits written */
    uint8_t _pad716[4];
} ST_DM_REPORT;

ZEPLINK_ASSERT_SIZE(ST_DM_REPORT, 720);
ZEPLINK_ASSERT_OFFSET(ST_DM_REPORT, IsyeriVKN, 6);
ZEPLINK_ASSERT_OFFSET(ST_DM_REPORT, RaporUretilmeTarihi, 31);
ZEPLINK_ASSERT_OFFSET(ST_DM_REPORT, RaporUretilmeSaati, 40);
ZEPLINK_ASSERT_OFFSET(ST_DM_REPORT, AylikRaporNo, 48);
ZEPLINK_ASSERT_OFFSET(ST_DM_REPORT, RaporDonemiBaslangicTarihi, 56);
ZEPLINK_ASSERT_OFFSET(ST_DM_REPORT, RaporDonemiBitisTarihi, 65);
ZEPLINK_ASSERT_OFFSET(ST_DM_REPORT, KDV_GrupAdedi, 76);
ZEPLINK_ASSERT_OFFSET(ST_DM_REPORT, stKDV_Grubu, 80);
ZEPLINK_ASSERT_OFFSET(ST_DM_REPORT, ToplamKDV_Tutari, 272);
ZEPLINK_ASSERT_OFFSET(ST_DM_REPORT, IptalEdilenBelgeAdedi, 328);
ZEPLINK_ASSERT_OFFSET(ST_DM_REPORT, IptalEdilenBelgeToplamTutari, 336);
ZEPLINK_ASSERT_OFFSET(ST_DM_REPORT, stOKC_Belge, 344);
ZEPLINK_ASSERT_OFFSET(ST_DM_DOCUMENTS, stBilgiFisleri, 24);
ZEPLINK_ASSERT_OFFSET(ST_DM_INFO_RECEIPTS, OtoparkFisiAdedi, 112);
ZEPLINK_ASSERT_OFFSET(ST_DM_DOCUMENTS, stDiger, 168);
ZEPLINK_ASSERT_OFFSET(ST_DM_OTHER_DOCUMENTS, stBilet, 96);
ZEPLINK_ASSERT_OFFSET(ST_DM_REPORT, stOdemeToplami, 632);
ZEPLINK_ASSERT_OFFSET(ST_DM_REPORT, EkuNo, 712);
ZEPLINK_ASSERT_SIZE(ST_DM_VAT_GROUP, 24);

/* ---- Banking ------------------------------------------------------------------------ */

/* The bank's answer to a payment check or a refund (StructTypeCode 45). */
typedef struct ST_PAYMENT_RESPONSE {
    uint32_t size;
    uint8_t _pad4[4];
    ST_PAYMENT stPayment;
} ST_PAYMENT_RESPONSE;

ZEPLINK_ASSERT_SIZE(ST_PAYMENT_RESPONSE, 1472);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_RESPONSE, stPayment, 8);

/* One bank's end-of-day result (StructTypeCode 24). */
typedef struct ST_MULTIPLE_BANK_RESPONSE {
    uint32_t size;               /* element 0's names the layout; never written */
    uint16_t bkmId;
    uint16_t rescode;            /* the ECR's two bytes as they come */
} ST_MULTIPLE_BANK_RESPONSE;

ZEPLINK_ASSERT_SIZE(ST_MULTIPLE_BANK_RESPONSE, 8);
ZEPLINK_ASSERT_OFFSET(ST_MULTIPLE_BANK_RESPONSE, bkmId, 4);
ZEPLINK_ASSERT_OFFSET(ST_MULTIPLE_BANK_RESPONSE, rescode, 6);

/* ---- Inquiry and unique ids ----------------------------------------------------------- */

/* A bank transaction inquiry: BankBkmId, szTerminalId, Batch and Stan in,
 * everything out (StructTypeCode 31, 260 bytes; cleared before the read). */
typedef struct ST_TRANS_INQUIRY {
    uint32_t size;
    uint16_t BankBkmId;
    char szTerminalId[9];
    uint8_t _pad15;
    uint32_t Batch;
    uint32_t Stan;
    uint8_t TransactionType;
    uint8_t _pad25;
    uint16_t ECROptions;
    uint32_t ECROptions2;
    uint16_t MessageResponseCode;
    uint16_t AuthorisedBank;
    char szResponseCode[3];
    char szTransactionDateTime[13];
    uint16_t TransactionInformationFlags;
    uint16_t ApplicationInformationFlags;
    char szPAN[20];
    uint32_t AuthorisedAmount;   /* the low 32 bits of twelve digits */
    char szAuthorisationNumber[7];
    char szBankHostResponseCode[5];
    char szAdditionalResponseDescriptionForDisplay[41];
    char szBankApplicationSpecificInternalErrorDescription[61];
    uint16_t BankSpecificErrorCode;
    char szPOSApplicationBankVersion[31];
    char szPOSApplicationInternalVersion[31];
    uint8_t _reserved258[2];
} ST_TRANS_INQUIRY;

ZEPLINK_ASSERT_SIZE(ST_TRANS_INQUIRY, 260);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_INQUIRY, szTerminalId, 6);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_INQUIRY, Batch, 16);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_INQUIRY, TransactionType, 24);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_INQUIRY, ECROptions, 26);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_INQUIRY, ECROptions2, 28);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_INQUIRY, MessageResponseCode, 32);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_INQUIRY, szResponseCode, 36);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_INQUIRY, szTransactionDateTime, 39);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_INQUIRY, TransactionInformationFlags, 52);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_INQUIRY, szPAN, 56);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_INQUIRY, AuthorisedAmount, 76);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_INQUIRY, szAuthorisationNumber, 80);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_INQUIRY, szBankHostResponseCode, 87);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_INQUIRY, szAdditionalResponseDescriptionForDisplay, 92);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_INQUIRY, szBankApplicationSpecificInternalErrorDescription, 133);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_INQUIRY, BankSpecificErrorCode, 194);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_INQUIRY, szPOSApplicationBankVersion, 196);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_INQUIRY, szPOSApplicationInternalVersion, 227);

/* One entry of the unique-id list (StructTypeCode 14). */
typedef struct ST_UNIQUE_ID {
    uint32_t size;
    uint8_t uniqueId[24];
    uint16_t reserved1;
    uint8_t _pad30[2];
    uint32_t reserved2;
} ST_UNIQUE_ID;

ZEPLINK_ASSERT_SIZE(ST_UNIQUE_ID, 36);
ZEPLINK_ASSERT_OFFSET(ST_UNIQUE_ID, uniqueId, 4);
ZEPLINK_ASSERT_OFFSET(ST_UNIQUE_ID, reserved1, 28);
ZEPLINK_ASSERT_OFFSET(ST_UNIQUE_ID, reserved2, 32);

/* ---- Payment ticket ------------------------------------------------------------------ */

/* The payment ticket request (StructTypeCode 32): only retcode is sent. */
typedef struct ST_TRANS_PAYMENT_PRINT {
    uint32_t size;
    uint16_t bankBkmId;
    char terminalId[9];
    uint8_t _pad15;
    uint32_t batchNo;
    uint32_t stanNo;
    uint16_t retcode;            /* four BCD digits are sent */
    uint8_t _pad26[2];
} ST_TRANS_PAYMENT_PRINT;

ZEPLINK_ASSERT_SIZE(ST_TRANS_PAYMENT_PRINT, 28);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_PAYMENT_PRINT, terminalId, 6);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_PAYMENT_PRINT, batchNo, 16);
ZEPLINK_ASSERT_OFFSET(ST_TRANS_PAYMENT_PRINT, retcode, 24);

/* ---- Data items ------------------------------------------------------------------------ */

/* The daily reset window (StructTypeCode 51). */
typedef struct ST_PCI_24H_RESET_INFO {
    uint32_t size;               /* 16 after a read */
    char szStartTime[5];         /* hhmm */
    char szEndTime[5];
    uint8_t BeforeManager;
    uint8_t _pad15;
} ST_PCI_24H_RESET_INFO;

ZEPLINK_ASSERT_SIZE(ST_PCI_24H_RESET_INFO, 16);
ZEPLINK_ASSERT_OFFSET(ST_PCI_24H_RESET_INFO, szStartTime, 4);
ZEPLINK_ASSERT_OFFSET(ST_PCI_24H_RESET_INFO, szEndTime, 9);
ZEPLINK_ASSERT_OFFSET(ST_PCI_24H_RESET_INFO, BeforeManager, 14);

/* The allowed VAT rates (StructTypeCode 53). */
typedef struct ST_ALLOWED_KDV_INFO {
    uint32_t size;
    uint8_t KdvCount;            /* 0-8 */
    uint8_t _pad5;
    uint16_t KdvList[8];
    uint8_t _pad22[2];
} ST_ALLOWED_KDV_INFO;

ZEPLINK_ASSERT_SIZE(ST_ALLOWED_KDV_INFO, 24);
ZEPLINK_ASSERT_OFFSET(ST_ALLOWED_KDV_INFO, KdvCount, 4);
ZEPLINK_ASSERT_OFFSET(ST_ALLOWED_KDV_INFO, KdvList, 6);

/* The NACE activity codes (StructTypeCode 54). */
typedef struct ST_NACE_INFO {
    uint32_t size;
    uint8_t NaceCount;           /* 0-120 */
    char NaceList[120][7];       /* six hex characters each */
    uint8_t _pad845[3];
} ST_NACE_INFO;

ZEPLINK_ASSERT_SIZE(ST_NACE_INFO, 848);
ZEPLINK_ASSERT_OFFSET(ST_NACE_INFO, NaceCount, 4);
ZEPLINK_ASSERT_OFFSET(ST_NACE_INFO, NaceList, 5);

typedef struct ST_LAST_TRANS_ERR_MESSAGE {
    char ErrorCode[5];
    char ErrorMsg[41];
    char AppErrorCode[5];
    char AppErrorMsg[41];
} ST_LAST_TRANS_ERR_MESSAGE;

typedef struct ST_LAST_TRANS_BANK_PAYMENT {
    uint32_t batchNo;
    uint32_t stan;
    char datetime[15];
    uint8_t _pad23;
    uint16_t bankBkmId;
    char authorizeCode[7];
    uint8_t _pad33;
    uint16_t transFlag;
    char terminalId[9];
    char merchantId[16];
    char rrn[13];
    ST_LAST_TRANS_ERR_MESSAGE stPaymentErrMessage;
    uint8_t _pad166[2];
} ST_LAST_TRANS_BANK_PAYMENT;

typedef struct ST_LAST_TRANS_PAYMENT {
    uint8_t flags;
    char dateOfPayment[15];
    uint64_t typeOfPayment;
    uint8_t subtypeOfPayment;
    uint8_t _pad25[3];
    uint32_t orgAmount;
    uint16_t orgAmountCurrencyCode;
    uint8_t _pad34[2];
    uint32_t payAmount;
    uint16_t payAmountCurrencyCode;
    uint8_t _pad42[2];
    uint32_t cashBackAmountInTL;
    uint32_t cashBackAmountInDoviz;
    ST_LAST_TRANS_BANK_PAYMENT stBankPayment;
    uint8_t _pad220[4];
} ST_LAST_TRANS_PAYMENT;

typedef struct ST_LAST_TRANS_REVERSE {
    uint32_t AmountTobeRefund;
    uint16_t currencyOfRefundAmount;
    uint8_t _pad6[2];
    uint64_t TypeOfRefund;
    uint16_t BkmId;
    char Rrn[13];
    char AuthorizationNumber[7];
    char TerminalId[9];
    uint8_t _pad47;
    uint32_t Batch;
    uint32_t Stan;
    uint32_t flags;
    uint8_t _pad60[4];
} ST_LAST_TRANS_REVERSE;

/* The last transaction (StructTypeCode 55, 5496 bytes). */
typedef struct ST_LAST_TRANS_INFO {
    uint32_t size;
    uint32_t Flags;
    char DateOfTransaction[15];
    uint8_t transactionFiscalType;
    uint8_t ticketType;
    uint8_t SourceType;
    uint8_t _pad26[6];
    ST_LAST_TRANS_PAYMENT stPayment[24];
    ST_LAST_TRANS_REVERSE stReversePayment;
    uint64_t TotalReceiptAmount;
    uint64_t TotalReceiptTax;
    uint16_t ZNo;
    uint16_t FNo;
    uint16_t EkuNo;
    uint8_t _pad5494[2];
} ST_LAST_TRANS_INFO;

ZEPLINK_ASSERT_SIZE(ST_LAST_TRANS_INFO, 5496);
ZEPLINK_ASSERT_OFFSET(ST_LAST_TRANS_INFO, DateOfTransaction, 8);
ZEPLINK_ASSERT_OFFSET(ST_LAST_TRANS_INFO, SourceType, 25);
ZEPLINK_ASSERT_OFFSET(ST_LAST_TRANS_INFO, stPayment, 32);
ZEPLINK_ASSERT_OFFSET(ST_LAST_TRANS_INFO, stReversePayment, 5408);
ZEPLINK_ASSERT_OFFSET(ST_LAST_TRANS_INFO, TotalReceiptAmount, 5472);
ZEPLINK_ASSERT_OFFSET(ST_LAST_TRANS_INFO, EkuNo, 5492);
ZEPLINK_ASSERT_SIZE(ST_LAST_TRANS_PAYMENT, 224);
ZEPLINK_ASSERT_OFFSET(ST_LAST_TRANS_PAYMENT, typeOfPayment, 16);
ZEPLINK_ASSERT_OFFSET(ST_LAST_TRANS_PAYMENT, orgAmount, 28);
ZEPLINK_ASSERT_OFFSET(ST_LAST_TRANS_PAYMENT, cashBackAmountInDoviz, 48);
ZEPLINK_ASSERT_OFFSET(ST_LAST_TRANS_PAYMENT, stBankPayment, 52);
ZEPLINK_ASSERT_SIZE(ST_LAST_TRANS_BANK_PAYMENT, 168);
ZEPLINK_ASSERT_OFFSET(ST_LAST_TRANS_BANK_PAYMENT, bankBkmId, 24);
ZEPLINK_ASSERT_OFFSET(ST_LAST_TRANS_BANK_PAYMENT, transFlag, 34);
ZEPLINK_ASSERT_OFFSET(ST_LAST_TRANS_BANK_PAYMENT, stPaymentErrMessage, 74);
ZEPLINK_ASSERT_SIZE(ST_LAST_TRANS_REVERSE, 64);
ZEPLINK_ASSERT_OFFSET(ST_LAST_TRANS_REVERSE, Batch, 48);
ZEPLINK_ASSERT_OFFSET(ST_LAST_TRANS_REVERSE, flags, 56);

/* ---- Exports ------------------------------------------------------------------------- */

#ifdef __cplusplus
extern "C" {
#endif

/* Runs the ECR's function or report number functionNo with the report
 * request built from params (its empty or zero fields are left out). */
ZEPLINK_API uint32_t FP3_FunctionReports(uint32_t hInt, uint32_t functionNo, ST_FUNCTION_PARAMETERS *params,
                                         uint32_t timeOut);
/* The short functions; texts are sent without their terminator, an empty
 * one as an empty TLV. */
ZEPLINK_API uint32_t FP3_FunctionCashierLogin(uint32_t hInt, uint16_t index, const char *password);
ZEPLINK_API uint32_t FP3_FunctionCashierLogout(uint32_t hInt);
ZEPLINK_API uint32_t FP3_FunctionAddCashier(uint32_t hInt, uint16_t index, const char *name, const char *password,
                                            const char *supervisorPassword);
ZEPLINK_API uint32_t FP3_FunctionOpenDrawer(uint32_t hInt);
ZEPLINK_API uint32_t FP3_FunctionNTP_Check(uint32_t hInt);
ZEPLINK_API uint32_t FP3_FunctionPaperEject(uint32_t hInt);
ZEPLINK_API uint32_t FP3_FunctionEcrParameter(uint32_t hInt, uint32_t timeOut);
ZEPLINK_API uint32_t FP3_FunctionBankingParameter(uint32_t hInt, uint32_t timeOut);
/* Sends header's texts (each at most its field's width) as the new receipt
 * header; *headerTotal and *headerIndex come from the answer (0 when it
 * carries none), also when the answer is then refused. header is not
 * written. */
ZEPLINK_API uint32_t FP3_FunctionChangeTicketHeader(uint32_t hInt, const char *supervisorPassword,
                                                    uint16_t *headerTotal, uint16_t *headerIndex,
                                                    ST_TICKET_HEADER *header, uint32_t timeOut);

/* Reports read back. A DM request whose start lies after its finish gives
 * 0x906 and nothing is sent. */
ZEPLINK_API uint32_t FP3_FunctionReadZReport(uint32_t hInt, ST_FUNCTION_PARAMETERS *params, ST_Z_REPORT *report,
                                             uint32_t timeOut);
ZEPLINK_API uint32_t FP3_FunctionReadZReportP16(uint32_t hInt, ST_FUNCTION_PARAMETERS *params,
                                                ST_Z_REPORT_P16 *report, uint32_t timeOut);
ZEPLINK_API uint32_t FP3_FunctionReadDM_Report(uint32_t hInt, ST_FUNCTION_PARAMETERS *params,
                                               ST_DM_REPORT *report, uint32_t timeOut);

/* Banking. The card read tells the ECR the caller's time-out and waits it.
 * The payment check clears the whole response (null: nothing is read).
 * The bank refund sends function 28 for typeOfPayment 28, else 17, and
 * leaves 0x200000 or 0x400000 in the request's typeOfPayment; after an ECR
 * error the Ext form writes the bank's error codes and texts. The batch
 * writes at most 1024 rows; *bankCount keeps the ECR's number. */
ZEPLINK_API uint32_t FP3_FunctionReadCard(uint32_t hInt, uint32_t readerTypes, ST_CARD_INFO *card,
                                          uint32_t timeOut);
ZEPLINK_API uint32_t FP3_FunctionPaymentCheck(uint32_t hInt, const char *bankPaymentUniqueId,
                                              ST_PAYMENT_RESPONSE *response, uint32_t timeOut);
ZEPLINK_API uint32_t FP3_FunctionBankingRefund(uint32_t hInt, ST_PAYMENT_REQUEST *request, uint32_t timeOut);
ZEPLINK_API uint32_t FP3_FunctionBankingRefundExt(uint32_t hInt, ST_PAYMENT_REQUEST *request,
                                                  ST_PAYMENT_RESPONSE *response, uint32_t timeOut);
ZEPLINK_API uint32_t FP3_FunctionVasPaymentRefund(uint32_t hInt, ST_PAYMENT_REQUEST *request, uint32_t timeOut);
ZEPLINK_API uint32_t FP3_FunctionBankingBatch(uint32_t hInt, uint16_t bkmId, uint16_t *bankCount,
                                              ST_MULTIPLE_BANK_RESPONSE *banks, uint32_t timeOut);

/* Inquiry, online invoice data and unique ids. The list fills at most
 * capacity entries; *count keeps the ECR's number. The created id is 24
 * bytes, zero-padded. */
ZEPLINK_API uint32_t FP3_FunctionTransactionInquiry(uint32_t hInt, ST_TRANS_INQUIRY *inquiry, uint32_t timeOut);
ZEPLINK_API uint32_t FP3_GetOnlineInvoiceInfo(uint32_t hInt, const uint8_t *vkn, uint16_t vknLen,
                                              ST_ONLINE_INVOICE_INFO *info, uint32_t timeOut);
ZEPLINK_API uint32_t FP3_FunctionGetUniqueIdList(uint32_t hInt, ST_UNIQUE_ID *ids, uint16_t capacity,
                                                 uint16_t startPosition, uint16_t *total, uint16_t *count,
                                                 uint32_t timeOut);
ZEPLINK_API uint32_t FP3_FunctionCreateUniqueId(uint32_t hInt, uint8_t *uniqueId, uint32_t timeOut);

/* The payment ticket command group (15 bytes) at buf: its length, or
 * MaxSize + 1 when it does not fit below MaxSize. Returned as a full int
 * like the other builders; a caller that reads a u16 gets the same value. */
ZEPLINK_API int32_t prepare_PrintPaymentTicket(uint8_t *buf, int32_t MaxSize, uint16_t code);
/* Prints the payment ticket inside transaction hTrx; the ECR's result for
 * the command. */
ZEPLINK_API uint32_t FP3_PrintPaymentTicket(uint32_t hInt, uint64_t hTrx, ST_TRANS_PAYMENT_PRINT *print,
                                            uint32_t timeOut);

/* Data items. The reset-window read writes the record only after a good
 * answer; the VAT, NACE and last-transaction reads clear and stamp it
 * first. */
ZEPLINK_API uint32_t FP3_Get24HResetTime(uint32_t hInt, ST_PCI_24H_RESET_INFO *info, uint32_t timeOut);
ZEPLINK_API uint32_t FP3_Set24HResetTime(uint32_t hInt, ST_PCI_24H_RESET_INFO *info, uint32_t timeOut);
ZEPLINK_API uint32_t FP3_GetAllowedKDVInfo(uint32_t hInt, ST_ALLOWED_KDV_INFO *info, uint32_t timeOut);
ZEPLINK_API uint32_t FP3_GetNACEInfo(uint32_t hInt, ST_NACE_INFO *info, uint32_t timeOut);
ZEPLINK_API uint32_t FP3_GetLastTransInfo(uint32_t hInt, ST_LAST_TRANS_INFO *info, uint32_t timeOut);
/* Sends the low byte of state as the drawer's active-for-cash flag. */
ZEPLINK_API uint32_t FP3_SetDrawerState(uint32_t hInt, uint32_t state, uint32_t timeOut);

#ifdef __cplusplus
}
#endif

#endif
