// Operator dialogs and background transactions: their answer readers on an
// answer body already held (the exports use them after the exchange, the
// fuzz target drives them directly).
#pragma once

#include <cstdint>

#include "ZepLinkDialogs.h"

class CVovInterface;

namespace dialogs {

// The first command group's result code and the operator's value: the
// group is read over its first area bytes; the value under tagId fills
// value (cleared over valueSize first), or with selection set only a u32
// at value when the tag is there. 0 or 0x823.
uint32_t ReadDialogAnswer(const uint8_t* answer, uint16_t len, uint16_t area, uint32_t tagId, uint32_t* resultCode,
                          uint8_t* value, uint16_t valueSize, bool selection);
// The barcode answer: result code, count and the joined barcodes (1024
// bytes). 0 or 0x823.
uint32_t ReadBarcodeAnswer(const uint8_t* answer, uint16_t len, uint32_t* resultCode, char* barcodes);

// One page of a background request: the total and the number this page
// brought, read by the page's reader.
struct PageCounts {
    uint32_t total = 0;
    uint32_t inPage = 0;
};

// The handle list answer into list (max entries); start decides where the
// first handle comes from.
uint32_t ReadHandleListAnswer(const uint8_t* answer, uint16_t len, ST_HANDLE_LIST* list, uint16_t start,
                              uint16_t max, uint16_t* total, uint16_t* count);
// One page of the background list, its entries stored from index next.
uint32_t ReadListPage(const uint8_t* answer, uint16_t len, ST_BACKGROUND_TRANS_LIST* list, uint32_t next,
                      PageCounts* counts);
// One page of background data appended behind *used bytes of data->Data
// (DataLength follows it); digest receives DF820E when the page has it
// (*hasDigest true then). itf names the interface in the overflow line.
uint32_t ReadDataPage(CVovInterface* itf, const uint8_t* answer, uint16_t len, ST_BACKGROUND_TRANS_DATA* data,
                      uint32_t* used, PageCounts* counts, uint8_t digest[32], bool* hasDigest);
// After the last page: the digest check (see FP3_GetDataOfBackgroundTransaction).
void CheckDataDigest(ST_BACKGROUND_TRANS_DATA* data, uint32_t used, uint32_t total);

}  // namespace dialogs
