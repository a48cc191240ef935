// TLV codec of the ZAD3 messages: the zep exports (ZepLinkTlv.h) and the
// helpers the other components use to walk, search and dump TLV lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZepLinkTlv.h"
#include "ZepLinkNames.h"

// The three groups that zepSearchTLV looks into.
constexpr uint32_t kTagGroupIslem = VOD_TAG_GROUP_ISLEM_GRUBU;
constexpr uint32_t kTagGroupBankacilik = VOD_TAG_BANKACILIK_VERI_GRUBU;
constexpr uint32_t kTagGroupDogrulama = VOD_TAG_VERI_DOGRULAMA_GRUBU;
constexpr uint32_t kTagSubCommand = VOD_EXT_DEVICE_COMMAND_SUB_COMMAND;

// True for the three groups whose content zepSearchTLV scans in place.
bool IsSearchContainerTag(uint32_t tag);

// One TLV found by ZepReadTlvBounded.
struct ZepTlvItem {
    uint32_t tag;
    uint16_t tagSize;      // 2 or 3
    uint16_t headerSize;   // tag and length bytes
    uint16_t length;       // value length as encoded
    const uint8_t* value;  // start of the value (inside the input)
};

// Reads the TLV at p of which avail bytes are readable. False when its
// header or its value runs past avail (item then holds what was read: the
// tag when it was complete, the length when that was complete).
bool ZepReadTlvBounded(const uint8_t* p, size_t avail, ZepTlvItem* item);

// The occurrences of one tag in list order, counted as zepSearchTLV counts
// them: the search groups' contents in place, a cut TLV ends the list. A
// loop over many entries walks the list once this way instead of searching
// each occurrence from the start.
class ZepTlvCursor {
public:
    ZepTlvCursor(uint32_t tag, const uint8_t* list, size_t len)
        : tag_(tag), list_(list), len_(list ? len : 0) {}
    // The next value; false when there is none.
    bool Next(const uint8_t** value, uint16_t* length);
    // True once a TLV met on the way declared a length that runs past the
    // list: the answer is malformed, whatever Next found before.
    bool Malformed() const { return malformed_; }

private:
    uint32_t tag_;
    const uint8_t* list_;
    size_t len_;
    size_t pos_ = 0;
    bool malformed_ = false;
};

// Tags whose values no dump shows: passwords, card numbers, national
// identity and tax numbers, the randoms of the pairing.
bool IsSecretTag(uint32_t tag);

// Secrets that depend on the group a TLV sits in: in a password dialog
// (sub-command 0x203) the initial value and the value returned under the
// tag that the group names in VOD_TAG_DATA_TAG_ID.
struct ZepSecretScope {
    bool passwordDialog;
    bool hasValueTag;
    uint32_t valueTag;
};
// Scans one TLV list (not its groups) for the dialog's sub-command and tag id.
void ZepScanSecretScope(const uint8_t* list, size_t length, ZepSecretScope* scope);
// IsSecretTag, or secret within this list, or the tag carried below.
bool ZepIsSecretInScope(const ZepSecretScope& scope, uint32_t tag);
// The answer to a password dialog holds the operator's value without the
// dialog's sub-command: the exchange carries the request's value tag to the
// dumps of its answer on this thread (0: none). Kept until the next call.
void ZepCarrySecretTag(uint32_t tag);
// The value tag of the first password dialog in a TLV list, at any group
// depth up to ten; 0 when there is none.
uint32_t ZepFindPasswordValueTag(const uint8_t* list, size_t length);

// The lines of a TLV tree dump without the log line prefix: the root line
// for the message type, then one line per element (more for long values).
// TraceTlv writes them as continuation lines under its header line.
typedef void (*TlvDumpLineSink)(void* ctx, const char* line);
void TlvDumpTree(uint32_t messageType, const uint8_t* body, uint16_t length,
                 TlvDumpLineSink sink, void* ctx);

// The one walk of a body as the dumps see it (the tree dump, the masking of
// the link's dumps): elements in order; groups (2-byte tags, message types,
// a few wide 3-byte groups) entered up to ten levels deep; secrets named by
// their list's scope; a TLV cut by the end of the bytes shown as far as it
// goes, and the walk of its list ends there.
struct TlvWalkElement {
    int level;                 // the body's elements are level 1
    const ZepTlvItem* item;
    size_t shown;              // value bytes present
    bool whole;                // the value is all there
    bool group;
    bool wide;                 // one of the wide 3-byte groups
    bool secret;
};
class TlvTreeWalk {
public:
    // ctx travels down the tree: each group's elements get what Element gave.
    void Walk(int level, const uint8_t* data, size_t length, int ctx);

protected:
    ~TlvTreeWalk() = default;
    // A list nested deeper than ten levels; it is not walked.
    virtual void TooDeep(int level, const uint8_t* data, size_t length) = 0;
    // The list's last bytes are too short for a tag and a length.
    virtual void Incomplete(int level, const uint8_t* data, size_t length, int ctx) = 0;
    // One element; true walks into its value with *childCtx (preset to ctx).
    virtual bool Element(const TlvWalkElement& e, int ctx, int* childCtx) = 0;
};
