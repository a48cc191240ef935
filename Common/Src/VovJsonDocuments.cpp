// JSON forms of the customer and document data that make a ticket a
// special document: online invoice (versions 0 and 1), tax-free buyer,
// self-employment receipts, expense voucher (versions 0 and 1), cinema
// e-ticket, e-waybill. Member tables on the converter frame (VovJsonForms.h).
#include "VovJson.h"
#include "VovJsonForms.h"
#include "ZepLinkDocuments.h"
#include "ZepLinkFiscal.h"

namespace jsonform {

namespace {

#define OII(f) JSON_FIELD(ST_ONLINE_INVOICE_INFO, f)

// The seller identifiers and raw data come with version 1, which the
// archive identifier's presence decides.
const FormMember kOnlineInvoiceRows[] = {
    Text("CustomerName", OII(CustomerName)),
    Text("VKN", OII(VKN)),
    Text("HomeAddress", OII(HomeAddress)),
    Text("District", OII(District)),
    Text("City", OII(City)),
    Text("Country", OII(Country)),
    Text("Mail", OII(Mail)),
    Text("WebSite", OII(WebSite)),
    Text("Phone", OII(Phone)),
    Text("TaxOffice", OII(TaxOffice)),
    Text("DespatchNo", OII(DespatchNo)),
    Text("Identifier", OII(Identifier)),
    Text("OrderNo", OII(OrderNo)),
    Text("Ettn", OII(Ettn)),
    Base64("DespatchDate", OII(DespatchDate)),
    Base64("OrderDate", OII(OrderDate)),
    Base64("Type", OII(Type)),
    Text("SellerIdentifier_OnlineArchive", OII(SellerIdentifier_OnlineArchive)).Optional().Sets(1).From(1),
    Text("SellerIdentifier_OnlineInvoice", OII(SellerIdentifier_OnlineInvoice)).OnlyAbove(0).From(1),
    UInt("rawDataLen", OII(rawDataLen)).OnlyAbove(0).From(1),
    CountedBytes("rawData", OII(rawData), offsetof(ST_ONLINE_INVOICE_INFO, rawDataLen)).OnlyAbove(0).From(1),
};
// The order of the rows matters. The archive identifier comes before the rows marked OnlyAbove(0),
// so that its Sets(1) has taken effect when they are reached: 1 is above 0 and they apply.
// rawDataLen likewise stands before rawData, which finds its length through the offset of that
// field.
constexpr FormTable kOnlineInvoice = Table(kOnlineInvoiceRows);
// When reading, the version follows from the text, so it can be logged only in the end line. When
// writing, the caller supplies it, so the start line shows it already; MaxVersion matches the two
// placeholders, maximum first and version second.
const FormTexts kOnlineInvoiceTexts{
    "JSON TO ONLINE INVOICE INFO START >>>>", "JSON TO INVOICE INVOICE INFO END Version = %d<<<<<<", LineArgs::Version,
    "ONLINE INVIOCE INFO TO JSON START >>>> Max=%d Version=%d", LineArgs::MaxVersion,
    "ONLINE INVIOCE INFO TO JSON END <<<<<<", LineArgs::None,
};

#define TFI(f) JSON_FIELD(ST_TAXFREE_INFO, f)

// The writer no export calls names the identity number "ID" and leaves the
// country code out; the reader takes it as "VKN".
const FormMember kTaxFreeRows[] = {
    Text("BuyerName", TFI(BuyerName)),          // 0
    Text("BuyerSurname", TFI(BuyerSurname)),
    Text("ID", TFI(VKN)).WriterOnly(),
    Text("City", TFI(City)),
    Text("Country", TFI(Country)),
    Text("Identifier", TFI(Identifier)),        // 5
    Text("Ettn", TFI(Ettn)),
    Base64("IDDate", TFI(IDDate)),
    Text("VKN", TFI(VKN)).ReaderOnly(),
    Text("CountryCode", TFI(CountryCode)).ReaderOnly(),
};
// The numbers are row indexes of kTaxFreeRows, giving the sequence BuyerName, BuyerSurname, VKN,
// IDDate, City, Country, CountryCode, Ettn, Identifier. Index 2, the writer's "ID", is left out.
// Inserting or moving a row shifts the indexes, and this list must then be renumbered.
const uint8_t kTaxFreeReadOrder[] = {0, 1, 8, 7, 3, 4, 9, 6, 5};
// The table is spelled out in place of a call to Table because it brings its own read order.
// Capacity counts both arrays, 10 rows and 9 order entries, so the lengths follow the arrays by
// themselves.
const FormTable kTaxFree{kTaxFreeRows, Capacity(kTaxFreeRows), kTaxFreeReadOrder, Capacity(kTaxFreeReadOrder),
                         nullptr};
const FormTexts kTaxFreeTexts{
    "JSON TO TAXFREE INFO START >>>>", "JSON TO TAXFREE INFO END <<<<<<", LineArgs::None,
    "TAXFREE INFO TO JSON START >>>> Max=%d", LineArgs::Max, "TAXFREE INFO TO JSON END <<<<<<", LineArgs::None,
};

const FormMember kSmmRows[] = {
    Text("AdiSoyadi", JSON_FIELD(ST_SMM_DATA, AdiSoyadi)),
    Text("Adres", JSON_FIELD(ST_SMM_DATA, Adres)),
    Text("Unvan", JSON_FIELD(ST_SMM_DATA, Unvan)),
    Text("VergiDairesi", JSON_FIELD(ST_SMM_DATA, VergiDairesi)),
    Text("VknTckn", JSON_FIELD(ST_SMM_DATA, VknTckn)),
    UInt("StopajOrani", JSON_FIELD(ST_SMM_DATA, StopajOrani)),
    UInt("TevkifatOrani", JSON_FIELD(ST_SMM_DATA, TevkifatOrani)),
};
constexpr FormTable kSmm = Table(kSmmRows);
// The writer's texts are null because no function here writes this record; the same holds for the
// other read-only documents below.
const FormTexts kSmmTexts{
    "JSON TO ST_SMM_DATA >>>>", "JSON TO ST_SMM_DATA END <<<<<<", LineArgs::None,
    nullptr, LineArgs::None, nullptr, LineArgs::None,
};

// Close to kSmmRows but bound to another struct: this receipt has an ETTN and lacks the Unvan and
// VergiDairesi members. A key added to one table does not appear in the other.
const FormMember kSmmBilgiRows[] = {
    Text("AdiSoyadi", JSON_FIELD(ST_SMM_BILGI_FISI_DATA, AdiSoyadi)),
    Text("Adres", JSON_FIELD(ST_SMM_BILGI_FISI_DATA, Adres)),
    Text("VknTckn", JSON_FIELD(ST_SMM_BILGI_FISI_DATA, VknTckn)),
    Text("ETTN", JSON_FIELD(ST_SMM_BILGI_FISI_DATA, ETTN)),
    UInt("StopajOrani", JSON_FIELD(ST_SMM_BILGI_FISI_DATA, StopajOrani)),
    UInt("TevkifatOrani", JSON_FIELD(ST_SMM_BILGI_FISI_DATA, TevkifatOrani)),
};
constexpr FormTable kSmmBilgi = Table(kSmmBilgiRows);
const FormTexts kSmmBilgiTexts{
    "JSON TO ST_SMM_BILGI_FISI_DATA >>>>", "JSON TO ST_SMM_BILGI_FISI_DATA END <<<<<<", LineArgs::None,
    nullptr, LineArgs::None, nullptr, LineArgs::None,
};

#define GP(f) JSON_FIELD(ST_GIDER_PUSULASI, f)

// The amount's presence makes the version 1, which then needs the
// quantity and the kind of goods; the VAT flag travels signed.
const FormMember kGiderRows[] = {
    UInt("Amount", GP(Amount)).Optional().Sets(1),
    Text("AliciAdiSoyadi", GP(AliciAdiSoyadi)),
    Text("AliciAdres", GP(AliciAdres)),
    Text("AliciUnvan", GP(AliciUnvan)),
    Text("SaticiAdiSoyadi", GP(SaticiAdiSoyadi)),
    Text("FaturaSeri", GP(FaturaSeri)),
    Text("FaturaSira", GP(FaturaSira)),
    Text("FaturaTarih", GP(FaturaTarih)),
    UInt("StopajOrani", GP(StopajOrani)),
    UInt("Adet", GP(Adet)).OnlyAbove(0),
    Text("Nevi", GP(Nevi)).OnlyAbove(0),
    Int("KDVDahil", GP(KDVDahil)),
};
// Amount is deliberately the first row. Its Sets(1) has to come before Adet and Nevi, whose
// OnlyAbove(0) tests the version: with an Amount in the text the version is 1 and both apply.
// Moving Amount below them would have them judged before the version is known.
constexpr FormTable kGider = Table(kGiderRows);
const FormTexts kGiderTexts{
    "JSON TO ST_GIDER_PUSULASI >>>>", "JSON TO ST_GIDER_PUSULASI <<<<<< (Verison:%d)", LineArgs::Version,
    nullptr, LineArgs::None, nullptr, LineArgs::None,
};

// The showing's date and time, SeansTarihSaat, travels as one number, not as text. Dates have no
// common form across the documents: the invoice uses Base64 and the expense voucher's FaturaTarih
// is a text.
const FormMember kEBiletRows[] = {
    Text("BelgeNo", JSON_FIELD(ST_EBILET, BelgeNo)),
    Text("ETTN", JSON_FIELD(ST_EBILET, ETTN)),
    Text("FilmAdi", JSON_FIELD(ST_EBILET, FilmAdi)),
    UInt("Tip", JSON_FIELD(ST_EBILET, Tip)),
    UInt("SeansTarihSaat", JSON_FIELD(ST_EBILET, SeansTarihSaat)),
    Text("Belediye", JSON_FIELD(ST_EBILET, Belediye)),
    Text("SinemaAdi", JSON_FIELD(ST_EBILET, SinemaAdi)),
    Text("SalonAdi", JSON_FIELD(ST_EBILET, SalonAdi)),
    Text("KoltukNo", JSON_FIELD(ST_EBILET, KoltukNo)),
    UInt("KdvOrani", JSON_FIELD(ST_EBILET, KdvOrani)),
};
constexpr FormTable kEBilet = Table(kEBiletRows);
const FormTexts kEBiletTexts{
    "JSON TO ST_EBILET DATA >>>>", "JSON TO ST_EBILET END <<<<<<", LineArgs::None,
    nullptr, LineArgs::None, nullptr, LineArgs::None,
};

#define EIB(f) JSON_FIELD(ST_E_IRSALIYE_BILGI, f)

// TransferDate is a number like the cinema ticket's time. The identity members of customer and
// driver are texts, so leading zeros are kept.
const FormMember kIrsaliyeRows[] = {
    Text("IrsaliyeNo", EIB(IrsaliyeNo)),
    Text("ETTN", EIB(ETTN)),
    Text("CustomerTCKN_VKN", EIB(CustomerTCKN_VKN)),
    Text("CustomerName", EIB(CustomerName)),
    Text("CustomerAdress", EIB(CustomerAdress)),
    Text("DriverTCKN_VKN", EIB(DriverTCKN_VKN)),
    Text("DriverName", EIB(DriverName)),
    Text("VehiclePlate", EIB(VehiclePlate)),
    UInt("TransferDate", EIB(TransferDate)),
};
constexpr FormTable kIrsaliye = Table(kIrsaliyeRows);
const FormTexts kIrsaliyeTexts{
    "JSON TO ST_E_IRSALIYE_BILGI DATA >>>>", "JSON TO ST_E_IRSALIYE_BILGI END <<<<<<", LineArgs::None,
    nullptr, LineArgs::None, nullptr, LineArgs::None,
};

}  // namespace

// kKeepVersion replaces the 0 of the other forms. It goes with the two records whose rows contain
// Sets(1) and whose readers pass on the caller's version pointer: this one and the expense
// voucher.
const FormRecord kOnlineInvoiceInfoForm{&kOnlineInvoice, &kOnlineInvoiceTexts, sizeof(ST_ONLINE_INVOICE_INFO), true,
                                        kKeepVersion, nullptr, nullptr};
const FormRecord kTaxFreeInfoForm{&kTaxFree, &kTaxFreeTexts, sizeof(ST_TAXFREE_INFO), true, 0, nullptr, nullptr};
const FormRecord kSmmDataForm{&kSmm, &kSmmTexts, sizeof(ST_SMM_DATA), true, 0, nullptr, nullptr};
const FormRecord kSmmBilgiFisiDataForm{&kSmmBilgi, &kSmmBilgiTexts, sizeof(ST_SMM_BILGI_FISI_DATA), true, 0, nullptr,
                                       nullptr};
// A version-dependent form like the online invoice, but it is only read here, so the version is a
// result of the text and never an input.
const FormRecord kGiderPusulasiForm{&kGider, &kGiderTexts, sizeof(ST_GIDER_PUSULASI), true, kKeepVersion, nullptr,
                                    nullptr};
const FormRecord kEBiletForm{&kEBilet, &kEBiletTexts, sizeof(ST_EBILET), true, 0, nullptr, nullptr};
const FormRecord kEIrsaliyeBilgiForm{&kIrsaliye, &kIrsaliyeTexts, sizeof(ST_E_IRSALIYE_BILGI), true, 0, nullptr,
                                     nullptr};

}  // namespace jsonform

using namespace jsonform;

// The version pointer is handed on so that the caller learns which layout the text had.
// OnlineInvoiceInfoToJson needs that number to write the same record again.
bool JsonToOnlineInvoiceInfo(CVovInterface* intf, const char* text, ST_ONLINE_INVOICE_INFO* info, int32_t* version) {
    return ReadRecord(kOnlineInvoiceInfoForm, intf, text, info, version);
}
// Here the caller chooses the layout. Version 0 leaves out the seller identifiers and the raw data
// even when the record holds them; version 1 includes them.
bool OnlineInvoiceInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_ONLINE_INVOICE_INFO* info,
                             int32_t version) {
    return WriteRecord(kOnlineInvoiceInfoForm, intf, buf, max, info, version);
}
bool JsonToTaxFreeInfo(CVovInterface* intf, const char* text, ST_TAXFREE_INFO* info) {
    return ReadRecord(kTaxFreeInfoForm, intf, text, info, nullptr);
}
// The output differs from what JsonToTaxFreeInfo takes: the identity number appears under "ID"
// instead of "VKN", and CountryCode is absent.
bool TaxFreeInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_TAXFREE_INFO* info) {
    return WriteRecord(kTaxFreeInfoForm, intf, buf, max, info, 0);
}
bool JsonToSmmData(CVovInterface* intf, const char* text, ST_SMM_DATA* data) {
    return ReadRecord(kSmmDataForm, intf, text, data, nullptr);
}
bool JsonToSmmBilgiFisiData(CVovInterface* intf, const char* text, ST_SMM_BILGI_FISI_DATA* data) {
    return ReadRecord(kSmmBilgiFisiDataForm, intf, text, data, nullptr);
}
// The version tells the caller whether Amount was present, and so whether Adet and Nevi belong to
// the data read.
bool JsonToGiderPusulasi(CVovInterface* intf, const char* text, ST_GIDER_PUSULASI* voucher, int32_t* version) {
    return ReadRecord(kGiderPusulasiForm, intf, text, voucher, version);
}
bool JsonToEBilet(CVovInterface* intf, const char* text, ST_EBILET* ticket) {
    return ReadRecord(kEBiletForm, intf, text, ticket, nullptr);
}
bool JsonToEIrsaliyeBilgi(CVovInterface* intf, const char* text, ST_E_IRSALIYE_BILGI* waybill) {
    return ReadRecord(kEIrsaliyeBilgiForm, intf, text, waybill, nullptr);
}
