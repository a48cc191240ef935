// receipt_demo: one receipt on an ECR through the ZepLink library, then the
// receipt read back and printed.
//
//   receipt_demo --tcp HOST:PORT CONFIG_DIR
//   receipt_demo --serial DEVICE CONFIG_DIR
//
// CONFIG_DIR holds the library's ZEP.XML (written when missing) and its log
// files. The program pairs with the ECR, opens a transaction, sells two
// items, voids one of them, takes the subtotal, pays part in cash and the
// rest by card, closes the receipt, reads it back and prints it.
//
// scripts/demo.sh runs it against the simulated ECR. Against a real ECR it
// issues a real fiscal receipt, with a real card payment.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "ZepLink.h"

namespace {

// The lookup and the creation in main share this id, so a second run with the same CONFIG_DIR
// finds the interface of the first and updates it.
const char kInterfaceId[] = "DEMO";
// In milliseconds, so 30 seconds for each transaction call that takes it; the pairing call takes
// no timeout.
const int32_t kTimeout = 30000;

int Usage() {
    fprintf(stderr, "usage: receipt_demo --tcp HOST:PORT CONFIG_DIR\n"
                    "       receipt_demo --serial DEVICE CONFIG_DIR\n");
    return 2;
}

// Payment type codes this demo sends; their meaning is the ECR's.
struct PaymentType {
    uint64_t code;
    const char* name;
};
const PaymentType kCash = {1, "cash"};
const PaymentType kCard = {4, "bank card"};

// A code outside the two known types is still printable: 7 gives "payment type 7".
std::string PaymentTypeName(uint64_t code) {
    for (const PaymentType& t : {kCash, kCard})
        if (t.code == code) return t.name;
    return "payment type " + std::to_string(code);
}

// Where the library writes its log: LogPath, or else the configuration
// directory.
std::string g_logDir;

// The newest log file of the library, or the directory when there is none yet.
std::string LogFile() {
    // With the error code passed in, a directory that cannot be opened gives an iterator already
    // at its end, so newest stays empty and the directory itself is returned.
    std::error_code ec;
    std::filesystem::path newest;
    for (const auto& e : std::filesystem::directory_iterator(g_logDir, ec)) {
        std::string name = e.path().filename().string();
        // The test with rfind at position 0 accepts only names that begin with the prefix. Newest
        // means the greatest file name in character order; modification times are not looked at.
        if (name.rfind("ZEPDLL_", 0) == 0 && (newest.empty() || name > newest.filename().string()))
            newest = e.path();
    }
    return newest.empty() ? g_logDir : newest.string();
}

// The library's texts are ISO-8859-9; the terminal wants UTF-8. The code
// page is Latin-1 but for six Turkish letters.
std::string Utf8(const char* text) {
    static const struct { unsigned char c; uint16_t u; } kTurkish[] = {
        {0xD0, 0x011E}, {0xDD, 0x0130}, {0xDE, 0x015E}, {0xF0, 0x011F}, {0xFD, 0x0131}, {0xFE, 0x015F}};
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        uint16_t u = *p;
        for (const auto& t : kTurkish)
            if (t.c == *p) u = t.u;
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else {
            // Two bytes carry 5 and 6 bits of the code point. For 0xD0 the table gives 0x011E,
            // whose upper bits are 4 and lower bits 0x1E, so the output is 0xC4 0x9E.
            if (u < 0x800) {
                out += static_cast<char>(0xC0 | (u >> 6));
            } else {
                out += static_cast<char>(0xE0 | (u >> 12));
                out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            }
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// Reports a step: on failure the result's name and text from the library,
// and where the log with the cause is.
bool Step(const char* what, uint32_t code) {
    if (code == 0) {
        printf("  %-28s ok\n", what);
        return true;
    }
    // The two message calls get no buffer size, so these arrays must hold the longest text the
    // library writes, terminator included.
    char name[68];
    char text[107];
    GetErrorMessage(code, name);
    GetErrorTurkishDescription(code, text);
    printf("  %-28s failed: 0x%04X %s\n", what, code, name);
    printf("  %-28s %s\n", "", Utf8(text).c_str());
    printf("  the log says why: %s\n", LogFile().c_str());
    return false;
}

// Kurus to lira with a decimal comma and two digits: 1250 gives "12,50" and 5 gives "0,05".
std::string Amount(uint64_t kurus) {
    char b[32];
    snprintf(b, sizeof b, "%llu,%02llu", static_cast<unsigned long long>(kurus / 100),
             static_cast<unsigned long long>(kurus % 100));
    return b;
}

// A text field that need not be terminated.
std::string Text(const char* field, size_t width) {
    size_t n = 0;
    while (n < width && field[n]) ++n;
    return std::string(field, n);
}

// The price is in kurus for one unit, and the quantity is count divided by 10 to the power of
// precision: 750 with precision 3 is 0,750.
ST_ITEM MakeItem(const char* name, uint32_t price, uint32_t count, uint8_t precision, uint8_t dept) {
    ST_ITEM it;
    memset(&it, 0, sizeof it);
    it.size = sizeof it;
    it.type = 1;
    it.deptIndex = dept;
    it.amount = price;
    it.currency = 949;
    it.count = count;
    it.countPrecition = precision;
    // A name longer than the field is cut and still terminated.
    snprintf(it.name, sizeof it.name, "%s", name);
    return it;
}

// The amount is in kurus. Cash passes 0 as bankBkmId, the same value PrintTicket takes to mean
// that there are no bank details to print.
ST_PAYMENT_REQUEST MakePayment(const PaymentType& type, uint32_t amount, uint16_t bankBkmId, const char* name) {
    ST_PAYMENT_REQUEST p;
    memset(&p, 0, sizeof p);
    p.size = sizeof p;
    p.typeOfPayment = type.code;
    p.subtypeOfPayment = 1;
    p.payAmount = amount;
    p.payAmountCurrencyCode = 949;
    p.bankBkmId = bankBkmId;
    snprintf(p.paymentName, sizeof p.paymentName, "%s", name);
    return p;
}

void PrintTicket(const ST_TICKET& t) {
    // The date is stored as YYMMDD and printed day first, so 261227 becomes 27.12.26. The %.2s
    // precision reads two characters at a time, so neither date nor time needs a terminator.
    printf("\nReceipt %u (Z %u, EJ %u), %s %.2s.%.2s.%.2s %.2s:%.2s\n", t.FNo, t.ZNo, t.EJNo,
           Text(reinterpret_cast<const char*>(t.uniqueId), sizeof t.uniqueId).c_str(), t.szTicketDate + 4,
           t.szTicketDate + 2, t.szTicketDate, t.szTicketTime, t.szTicketTime + 2);
    printf("Items (%u):\n", t.totalNumberOfItems);
    // The total counts the whole receipt, while numberOfItemsInThis counts the entries held in
    // this structure. The loop follows the latter and also stops at the array size, as do the
    // loops for payments and printed lines.
    for (int i = 0; i < t.numberOfItemsInThis && i < ZEPLINK_TICKET_MAX_ITEMS; ++i) {
        const ST_SALE_INFO& s = t.SaleInfo[i];
        // The scale is 10 to the power of the precision: with 3 it is 1000, and a count of 750
        // prints as 0.750.
        uint64_t scale = 1;
        for (int k = 0; k < s.ItemCountPrecision; ++k) scale *= 10;
        printf("  %2d  %-24s %6.3f x %10s  VAT %%%u\n", i, Text(s.Name, sizeof s.Name).c_str(),
               static_cast<double>(s.ItemCount) / static_cast<double>(scale), Amount(s.ItemPrice).c_str(),
               s.ItemVatRate);
    }
    printf("Payments (%u):\n", t.totalNumberOfPayments);
    for (int i = 0; i < t.numberOfPaymentsInThis && i < ZEPLINK_TICKET_MAX_PAYMENTS; ++i) {
        const ST_PAYMENT& p = t.stPayment[i];
        printf("  %2d  %-10s %10s", i, PaymentTypeName(p.typeOfPayment).c_str(), Amount(p.payAmount).c_str());
        if (p.stBankPayment.bankBkmId != 0)
            printf("  %s, card %s, auth %s", Text(p.stBankPayment.bankName, sizeof p.stBankPayment.bankName).c_str(),
                   Text(p.stBankPayment.stCard.pan, sizeof p.stBankPayment.stCard.pan).c_str(),
                   Text(p.stBankPayment.authorizeCode, sizeof p.stBankPayment.authorizeCode).c_str());
        printf("\n");
    }
    printf("Total %s  VAT %s  voided %s  paid %s  change %s\n", Amount(t.TotalReceiptAmount).c_str(),
           Amount(t.TotalReceiptTax).c_str(), Amount(t.TotalReceiptItemCancel).c_str(),
           Amount(t.TotalReceiptPayment).c_str(), Amount(t.CashBackAmount).c_str());
    printf("Printed lines (%d):\n", t.totalNumberOfPrinterLines);
    for (int i = 0; i < t.numberOfPrinterLinesInThis && i < ZEPLINK_TICKET_MAX_PRINTER_LINES; ++i) {
        const ST_PRINTER_COPY& l = t.stPrinterCopy[i];
        // The reported length is capped at the size of the line field before Text reads it.
        size_t n = l.lineLen < sizeof l.line ? l.lineLen : sizeof l.line;
        printf("  | %s\n", Text(l.line, n).c_str());
    }
}

}  // namespace

// Returns 2 for bad arguments, 1 when a library step fails and 0 once the receipt is printed.
int main(int argc, char** argv) {
    // Line by line, so that a caller reading a pipe sees each step as it ends.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc != 4) return Usage();
    std::string mode = argv[1], target = argv[2], configDir = argv[3];
    ST_INTERFACE_XML_DATA s;
    memset(&s, 0, sizeof s);
    s.RetryCounter = 3;
    s.IpRetryCount = 3;
    s.AckTimeOut = 3000;
    s.CommTimeOut = 90000;
    s.InterCharacterTimeOut = 100;
    s.BaudRate = 115200;
    s.ByteSize = 8;
    if (mode == "--tcp") {
        // Splits at the last colon, so a host that contains colons itself stays whole. An empty
        // host or port is refused.
        size_t colon = target.rfind(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 >= target.size()) return Usage();
        std::string host = target.substr(0, colon);
        char* end = nullptr;
        long port = strtol(target.c_str() + colon + 1, &end, 10);
        // Anything left after the digits is refused, so "80x" is no port. The host must be shorter
        // than the field to leave room for its terminator.
        if (*end || port <= 0 || port > 65535 || host.size() >= sizeof s.IP) return Usage();
        s.IsTcpConnection = 1;
        snprintf(s.IP, sizeof s.IP, "%s", host.c_str());
        s.Port = static_cast<uint32_t>(port);
    } else if (mode == "--serial") {
        if (target.empty() || target.size() >= sizeof s.PortName) return Usage();
        snprintf(s.PortName, sizeof s.PortName, "%s", target.c_str());
    } else {
        return Usage();
    }

    // Comes before every other library call in main, because the interface is looked up in the
    // configuration kept here.
    if (SetXmlFilePath(configDir.c_str()) != 0) {
        fprintf(stderr, "receipt_demo: cannot use the configuration directory %s\n", configDir.c_str());
        return 1;
    }
    ST_GLOBAL_XML_DATA g;
    memset(&g, 0, sizeof g);
    g.StructSize = sizeof g;
    g_logDir = FP3_GetGlobalXmlData(&g) == 0 && g.LogPath[0] ? std::string(g.LogPath) : configDir;
    printf("ZepLink receipt demo, ECR at %s\n", target.c_str());
    printf("  log files of the library in %s\n", g_logDir.c_str());
    uint32_t hInt = 0;
    // This lookup is not reported as a step, because finding nothing is normal on a first run and
    // leads to the creation below. An interface that is found takes the settings of this command
    // line.
    if (FP3_GetInterfaceHandleByID(&hInt, kInterfaceId) == 0) {
        if (!Step("update interface", FP3_UpdateInterfaceXmlDataByHandle(hInt, &s))) return 1;
    } else if (!Step("create interface", FP3_CreateInterface(&hInt, kInterfaceId, 1, &s))) {
        return 1;
    }

    ST_PAIRING_REQUEST pr;
    // The fields below are copied without terminators, so clearing first is what leaves zeros
    // behind each text. The size is set afterwards because memset would wipe it.
    memset(&pr, 0, sizeof pr);
    pr.StructSize = sizeof pr;
    memcpy(pr.szProcOrderNumber, "000001", 6);
    memcpy(pr.szProcDate, "261227", 6);
    memcpy(pr.szProcTime, "120000", 6);
    memcpy(pr.szExternalDeviceBrand, "ZEPDEMO", 7);
    memcpy(pr.szExternalDeviceModel, "RECEIPT", 7);
    memcpy(pr.szExternalDeviceSerialNumber, "DEMO-0001", 9);
    ST_PAIRING_RESPONSE presp;
    memset(&presp, 0, sizeof presp);
    presp.StructSize = sizeof presp;
    if (!Step("pair", FP3_VOD_StartPairingInit(hInt, &pr, &presp))) return 1;
    printf("  ECR %s %s, serial %s\n", Text(presp.szEcrBrand, sizeof presp.szEcrBrand).c_str(),
           Text(presp.szEcrModel, sizeof presp.szEcrModel).c_str(),
           Text(presp.szEcrSerialNumber, sizeof presp.szEcrSerialNumber).c_str());

    // Sixteen characters and a terminator. Only the 16 are copied into the zeroed 24-byte field,
    // so Text finds the end of the id when it is printed.
    char uid[17];
    GenerateUniqueID(uid);
    uint8_t uniqueId[24] = {};
    memcpy(uniqueId, uid, 16);
    uint64_t hTrx = 0;
    // The result is kept instead of going straight to Step, since an already open transaction is
    // handled here and not reported as a failure. In that case hTrx is the handle used for the
    // voiding.
    uint32_t rc = FP3_Start(hInt, &hTrx, 0, uniqueId, 16, nullptr, 0, nullptr, 0, kTimeout);
    if (rc == APP_ERR_ALREADY_DONE) {
        // A receipt left open by an earlier run: void it and start again.
        printf("  a transaction is open already (%016llX): voiding it\n", static_cast<unsigned long long>(hTrx));
        FP3_VoidAll(hInt, hTrx, nullptr, kTimeout);
        // Tried once more only; whatever this second start returns is what Step reports.
        rc = FP3_Start(hInt, &hTrx, 0, uniqueId, 16, nullptr, 0, nullptr, 0, kTimeout);
    }
    if (!Step("start", rc)) return 1;
    printf("  transaction %016llX, unique id %s\n", static_cast<unsigned long long>(hTrx),
           Text(reinterpret_cast<char*>(uniqueId), sizeof uniqueId).c_str());

    std::unique_ptr<ST_TICKET> ticket(new ST_TICKET);
    memset(ticket.get(), 0, sizeof *ticket);
    ticket->size = sizeof *ticket;
    ST_ITEM bread = MakeItem("EKMEK 500 G", 1250, 2000, 3, 1);   // two loaves at 12,50
    ST_ITEM cheese = MakeItem("BEYAZ PEYNIR", 18990, 750, 3, 2); // 0,750 kg at 189,90
    // The chain stops at the first failing step. The order matters: the void refers to the bread
    // by index 0, as the first item sold, and the subtotal comes last so that the ticket holds the
    // total after the void.
    bool ok = Step("item: bread x2", FP3_ItemSale(hInt, hTrx, &bread, ticket.get(), kTimeout)) &&
              Step("item: cheese 0.75 kg", FP3_ItemSale(hInt, hTrx, &cheese, ticket.get(), kTimeout)) &&
              Step("void one loaf", FP3_VoidItem(hInt, hTrx, 0, 1, 0, ticket.get(), kTimeout)) &&
              Step("subtotal", FP3_Pretotal(hInt, hTrx, ticket.get(), kTimeout));
    // Leaving here keeps the transaction open on the ECR; the next run meets it at its start and
    // voids it.
    if (!ok) return 1;
    uint32_t total = ticket->TotalReceiptAmount;
    // The division drops an odd kurus and the card takes the remainder: a total of 15493 splits
    // into 7746 and 7747, so the two parts always add up to the total.
    uint32_t cashPart = total / 2;
    ST_PAYMENT_REQUEST cash = MakePayment(kCash, cashPart, 0, "NAKIT");
    ST_PAYMENT_REQUEST card = MakePayment(kCard, total - cashPart, 62, "KREDI KARTI");
    printf("  subtotal %s: %s in %s, %s by %s\n", Amount(total).c_str(), Amount(cashPart).c_str(), kCash.name,
           Amount(total - cashPart).c_str(), kCard.name);
    ST_CLOSE close;
    memset(&close, 0, sizeof close);
    close.size = sizeof close;
    // The close comes after both payments, since only together do they cover the total.
    ok = Step("cash payment", FP3_Payment(hInt, hTrx, &cash, ticket.get(), kTimeout)) &&
         Step("card payment", FP3_Payment(hInt, hTrx, &card, ticket.get(), kTimeout)) &&
         Step("close", FP3_CloseEx(hInt, hTrx, &close, kTimeout));
    if (!ok) return 1;
    printf("  closed: receipt %u, Z %u, EJ %u\n", close.FisNo, close.ZNo, close.EkuNo);

    // A second, cleared ticket, so that what is printed comes from the read-back and not from
    // earlier replies. The handle still serves after the close here, whereas the handle-less
    // exports must read the ticket before closing.
    std::unique_ptr<ST_TICKET> back(new ST_TICKET);
    memset(back.get(), 0, sizeof *back);
    back->size = sizeof *back;
    if (!Step("read the ticket back", FP3_GetTicket(hInt, hTrx, back.get(), kTimeout))) return 1;
    PrintTicket(*back);
    printf("\nlog: %s\n", LogFile().c_str());
    return 0;
}
