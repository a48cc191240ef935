/* pos_minimal: the smallest point-of-sale program, in C99 with the installed
 * headers only. It pairs with the ECR, checks it with an echo, then sells
 * one item for 2,50 TL, takes it in cash, closes the receipt and reads the
 * ticket back: with the record exports, then with the JSON exports.
 * With --handleless it does the same through the older handle-less exports
 * instead: a process uses one surface or the other, never both, and
 * creating an interface already chooses the handle-taking one. So the
 * handle-less run writes its interface into CONFIG_DIR/ZEP.XML itself, as
 * the default one, the way a handle-less program ships its configuration.
 *
 *   pos_minimal HOST:PORT CONFIG_DIR [--handleless]
 *
 * Against a real ECR this issues real fiscal receipts: run it against the
 * simulated ECR (build/tests/zep_simecr --tcp 0 --data data/standin) or a
 * test device.
 *
 *   cc -std=c99 pos_minimal.c $(pkg-config --cflags --libs zeplink) -o pos_minimal */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ZepLink.h"

#define TIMEOUT_MS 30000
#define BIG (1 << 20) /* room for any ticket as JSON */

/* The ECR's codes: item type 1 is a sale on a department, payment type 1 is cash. */
#define ITEM_TYPE_DEPARTMENT 1
#define PAYMENT_TYPE_CASH 1
#define CURRENCY_TRY 949

/* The item and payment as JSON, written from docs/json-forms.md. */
static const char kItemJson[] =
    "{\"type\":1,\"subType\":0,\"deptIndex\":1,\"unitType\":0,\"amount\":250,\"currency\":949,\"count\":1000,"
    "\"flag\":0,\"countPrecition\":3,\"pluPriceIndex\":0,\"name\":\"EKMEK\",\"barcode\":\"\",\"firm\":\"\","
    "\"invoiceNo\":\"\",\"subscriberId\":\"\",\"tckno\":\"\",\"Date\":\"AAAA\",\"promotion\":{\"type\":0,\"amount\":0,\"ticketMsg\":\"\"}}";
static const char kCashJson[] =
    "{\"typeOfPayment\":1,\"subtypeOfPayment\":0,\"payAmount\":250,\"payAmountBonus\":0,\"payAmountCurren"
    "cyCode\":949,\"bankBkmId\":0,\"numberOfinstallments\":0,\"LoyaltyServiceId\":0,\"loyaltyTobeRefund\""
    ":0,\"orginalTransactionAmount\":0,\"orginalLoyaltyAmount\":0,\"rrn\":\"AAAAAAAAAAAAAAAA\",\"referenc"
    "eCodeOfTransaction\":\"AAAAAAAAAAAAAAAAAAAAAA==\",\"orginalMerchantId\":\"AAAAAAAAAAAAAAAAAAAA\",\"o"
    "rginalTransactionType\":0,\"authorizationCode\":\"AAAAAAAA\",\"terminalId\":\"AAAAAAAAAAA=\",\"orgin"
    "alTransactionDate\":\"AAAAAAA=\",\"batchNo\":0,\"stanNo\":0,\"rawDataLen\":0,\"paymentName\":\"NAKIT"
    "\",\"LoyaltyCustomerId\":\"\",\"paymentInfo\":\"\",\"stCard\":{\"inputType\":0,\"pan\":\"\",\"holder"
    "Name\":\"\",\"type\":\"x\",\"expireDate\":\"\"},\"transactionFlag\":0,\"flags\":0}";

static int Step(const char *what, uint32_t rc) {
    char name[68];
    if (rc == 0) {
        printf("  %-24s ok\n", what);
        return 1;
    }
    GetErrorMessage(rc, name);
    printf("  %-24s failed: 0x%04X %s\n", what, (unsigned)rc, name);
    return 0;
}

static void MakeItem(ST_ITEM *it) {
    memset(it, 0, sizeof *it);
    it->size = sizeof *it;
    it->type = ITEM_TYPE_DEPARTMENT;
    it->deptIndex = 1;
    it->amount = 250;           /* kurus: 2,50 TL */
    it->currency = CURRENCY_TRY;
    it->count = 1000;           /* 1,000 pieces: count with countPrecition decimals */
    it->countPrecition = 3;
    strcpy(it->name, "EKMEK");
}

static void MakeCash(ST_PAYMENT_REQUEST *p, uint32_t amount) {
    memset(p, 0, sizeof *p);
    p->size = sizeof *p;
    p->typeOfPayment = PAYMENT_TYPE_CASH;
    p->payAmount = amount;
    p->payAmountCurrencyCode = CURRENCY_TRY;
    strcpy(p->paymentName, "NAKIT");
}

static ST_TICKET *NewTicket(void) {
    ST_TICKET *t = (ST_TICKET *)calloc(1, sizeof *t);
    if (t) t->size = sizeof *t;
    return t;
}

/* A unique id of our own for each receipt (24 bytes, 16 used). */
static void NewUniqueId(uint8_t id[24]) {
    char text[17];
    memset(id, 0, 24);
    GenerateUniqueID(text);
    memcpy(id, text, 16);
}

static int CheckTicket(const char *how, const ST_TICKET *t) {
    printf("  %s: %u item(s), total %u kurus, paid %u\n", how, (unsigned)t->totalNumberOfItems,
           (unsigned)t->TotalReceiptAmount, (unsigned)t->TotalReceiptPayment);
    return t->totalNumberOfItems == 1 && t->TotalReceiptAmount == 250 && t->TotalReceiptPayment == 250;
}

/* 1. The record exports. */
static int WithRecords(uint32_t hInt) {
    uint8_t uid[24];
    uint64_t hTrx = 0;
    ST_ITEM item;
    ST_PAYMENT_REQUEST cash;
    ST_TICKET *ticket = NewTicket(), *back = NewTicket();
    int ok = ticket && back;
    NewUniqueId(uid);
    MakeItem(&item);
    ok = ok && Step("start", FP3_Start(hInt, &hTrx, 0, uid, 16, NULL, 0, NULL, 0, TIMEOUT_MS));
    ok = ok && Step("sell one item", FP3_ItemSale(hInt, hTrx, &item, ticket, TIMEOUT_MS));
    if (ok) MakeCash(&cash, ticket->TotalReceiptAmount);
    ok = ok && Step("pay cash", FP3_Payment(hInt, hTrx, &cash, ticket, TIMEOUT_MS));
    ok = ok && Step("close", FP3_Close(hInt, hTrx, TIMEOUT_MS));
    ok = ok && Step("read the ticket back", FP3_GetTicket(hInt, hTrx, back, TIMEOUT_MS));
    ok = ok && CheckTicket("records", back);
    free(ticket);
    free(back);
    return ok;
}

/* 2. The same receipt through the JSON exports. */
static int WithJson(uint32_t hInt) {
    uint8_t uid[24];
    uint64_t hTrx = 0;
    char *ticket = (char *)malloc(BIG), *record = (char *)malloc(BIG);
    ST_TICKET *back = NewTicket();
    int ok = ticket && record && back;
    NewUniqueId(uid);
    ok = ok && Step("start", FP3_Start(hInt, &hTrx, 0, uid, 16, NULL, 0, NULL, 0, TIMEOUT_MS));
    ok = ok && Step("sell one item (JSON)", Json_FP3_ItemSale(hInt, hTrx, kItemJson, record, BIG, ticket, BIG, TIMEOUT_MS));
    ok = ok && Step("pay cash (JSON)", Json_FP3_Payment(hInt, hTrx, kCashJson, record, BIG, ticket, BIG, TIMEOUT_MS));
    ok = ok && Step("close (JSON)", Json_FP3_Close(hInt, hTrx, record, BIG, TIMEOUT_MS));
    ok = ok && Step("read the ticket (JSON)", Json_FP3_GetTicket(hInt, hTrx, ticket, BIG, TIMEOUT_MS));
    if (ok) printf("  ticket JSON: %.60s...\n", ticket);
    ok = ok && Step("read the ticket back", FP3_GetTicket(hInt, hTrx, back, TIMEOUT_MS));
    ok = ok && CheckTicket("JSON", back);
    free(ticket);
    free(record);
    free(back);
    return ok;
}

/* 3. The handle-less exports act on the default interface and keep the
 * transaction handle themselves; the ticket is read before the close,
 * which clears that handle. */
static int Handleless(void) {
    uint8_t uid[24];
    ST_ITEM item;
    ST_PAYMENT_REQUEST cash;
    ST_TICKET *ticket = NewTicket(), *back = NewTicket();
    int ok = ticket && back;
    NewUniqueId(uid);
    MakeItem(&item);
    ok = ok && Step("start", FiscalPrinter_Start(uid, 16, NULL, 0, NULL, 0, TIMEOUT_MS));
    ok = ok && Step("sell one item", FiscalPrinter_ItemSale(&item, ticket, TIMEOUT_MS));
    if (ok) MakeCash(&cash, ticket->TotalReceiptAmount);
    ok = ok && Step("pay cash", FiscalPrinter_Payment(&cash, ticket, TIMEOUT_MS));
    ok = ok && Step("read the ticket back", FiscalPrinter_GetTicket(back, TIMEOUT_MS));
    ok = ok && Step("close", FiscalPrinter_Close(TIMEOUT_MS));
    ok = ok && CheckTicket("handle-less", back);
    free(ticket);
    free(back);
    return ok;
}

/* ZEP.XML with one interface, the default: an ECR on TCP. */
static int WriteConfig(const char *dir, const char *host, size_t hostLen, const char *port) {
    char path[1024];
    FILE *f;
    if (snprintf(path, sizeof path, "%s/ZEP.XML", dir) >= (int)sizeof path || (f = fopen(path, "w")) == NULL) {
        fprintf(stderr, "pos_minimal: cannot write the configuration in %s\n", dir);
        return 0;
    }
    fprintf(f,
            "<?xml version=\"1.0\" encoding=\"iso-8859-9\" ?>\n<ZEP>\n"
            "\t<INTERFACE ID=\"POS1\" DEFAULT=\"TRUE\">\n"
            "\t\t<RetryCounter>3</RetryCounter>\n\t\t<IpRetryCount>3</IpRetryCount>\n"
            "\t\t<AckTimeOut>3000</AckTimeOut>\n\t\t<CommTimeOut>90000</CommTimeOut>\n"
            "\t\t<InterCharacterTimeOut>100</InterCharacterTimeOut>\n"
            "\t\t<IsTcpConnection>TRUE</IsTcpConnection>\n\t\t<IP>%.*s</IP>\n\t\t<Port>%s</Port>\n"
            "\t</INTERFACE>\n</ZEP>\n",
            (int)hostLen, host, port);
    return fclose(f) == 0;
}

int main(int argc, char **argv) {
    ST_INTERFACE_XML_DATA s;
    ST_PAIRING_REQUEST pr;
    ST_PAIRING_RESPONSE presp;
    ST_ECHO echo;
    uint32_t hInt = 0;
    const char *colon;
    size_t hostLen;

    int handleless = argc == 4 && strcmp(argv[3], "--handleless") == 0;

    if ((argc != 3 && !handleless) || (colon = strrchr(argv[1], ':')) == NULL || colon == argv[1]) {
        fprintf(stderr, "usage: pos_minimal HOST:PORT CONFIG_DIR [--handleless]\n");
        return 2;
    }
    hostLen = (size_t)(colon - argv[1]);
    if (!handleless && SetXmlFilePath(argv[2]) != 0) {
        fprintf(stderr, "pos_minimal: cannot use the configuration directory %s\n", argv[2]);
        return 1;
    }

    memset(&pr, 0, sizeof pr);
    pr.StructSize = sizeof pr;
    memcpy(pr.szProcOrderNumber, "000001", 6);
    memcpy(pr.szProcDate, "261227", 6);   /* YYMMDD */
    memcpy(pr.szProcTime, "120000", 6);   /* hhmmss */
    memcpy(pr.szExternalDeviceBrand, "MYPOS", 5);
    memcpy(pr.szExternalDeviceModel, "MINIMAL", 7);
    memcpy(pr.szExternalDeviceSerialNumber, "POS-0001", 8);
    memset(&presp, 0, sizeof presp);
    presp.StructSize = sizeof presp;
    memset(&echo, 0, sizeof echo);
    if (handleless) {
        /* The configuration file names the interface; pairing and everything
         * after it act on the default one. */
        if (!WriteConfig(argv[2], argv[1], hostLen, colon + 1)) return 1;
        if (!Step("configuration", SetIniFilePath(argv[2]))) return 1;
        if (!Step("pair", VOD_StartPairingInit(&pr, &presp))) return 1;
        if (!Step("echo", FiscalPrinter_Echo(&echo, TIMEOUT_MS))) return 1;
        printf("receipt: handle-less exports\n");
        if (!Handleless()) return 1;
        printf("pos_minimal: one receipt done\n");
        return 0;
    }

    /* The interface: an ECR on TCP, the default one (for the handle-less exports). */
    memset(&s, 0, sizeof s);
    s.StructSize = sizeof s;
    s.IsTcpConnection = 1;
    if (hostLen >= sizeof s.IP) return 2;
    memcpy(s.IP, argv[1], hostLen);
    s.Port = (uint32_t)atoi(colon + 1);
    s.RetryCounter = 3;
    s.IpRetryCount = 3;
    s.AckTimeOut = 3000;       /* ms */
    s.CommTimeOut = 90000;     /* ms */
    s.InterCharacterTimeOut = 100;
    if (FP3_UpdateInterfaceXmlDataByID("POS1", &s) == 0) {
        printf("  %-24s ok\n", "update interface");
        if (!Step("interface handle", FP3_GetInterfaceHandleByID(&hInt, "POS1"))) return 1;
    } else if (!Step("create interface", FP3_CreateInterface(&hInt, "POS1", 1, &s))) {
        return 1;
    }

    /* Pairing, once per ECR before the first encrypted command. */
    if (!Step("pair", FP3_VOD_StartPairingInit(hInt, &pr, &presp))) return 1;
    if (!Step("echo", FP3_Echo(hInt, &echo, TIMEOUT_MS))) return 1;
    printf("receipt 1: record exports\n");
    if (!WithRecords(hInt)) return 1;
    printf("receipt 2: JSON exports\n");
    if (!WithJson(hInt)) return 1;
    printf("pos_minimal: two receipts done\n");
    return 0;
}
