/* ZepLink: TLV codec exports.
 *
 * A ZAD3 message body is a list of tag-length-value items with no filler.
 * Tags have 2 bytes, or 3 when bit 7 of the second byte is set; lengths are
 * one byte (0-127), 0x81 and one byte, or 0x82 and two bytes high first.
 * Numbers travel as packed BCD of a width fixed per tag.
 *
 * The bounded writers (the Ex forms) count a TLV as fitting only when its
 * size is below the capacity given: a result at or above the capacity means
 * overflow. The readers and searches never look beyond the length given;
 * the unbounded forms (zepSetTLV, zepTlvSetLen, zepReadTlv, zepReadTLVtag,
 * zepReadTLVlen and their _HL forms) trust the caller's buffer. */
#ifndef ZEPLINK_TLV_H
#define ZEPLINK_TLV_H

#include "ZepLinkBase.h"

/* Tag at p: 2 or 3 bytes (the bytes consumed); *tag is cleared first. */
ZEPLINK_API uint16_t zepReadTLVtag(uint32_t *tag, const uint8_t *p);
/* Length at p: 1 to 3 bytes (the bytes consumed); *len is cleared first. */
ZEPLINK_API uint16_t zepReadTLVlen(uint16_t *len, const uint8_t *p);
/* The length encoding of len at buf (1 to 3 bytes); unbounded. */
ZEPLINK_API uint16_t zepTlvSetLen(uint8_t *buf, uint16_t len);
/* As zepTlvSetLen, writing only the bytes below cap; returns the full size. */
ZEPLINK_API uint16_t zepTlvSetLenEx(uint8_t *buf, uint16_t cap, uint16_t len);

/* One TLV without bound check; returns the bytes written. */
ZEPLINK_API uint16_t zepSetTLV(uint8_t *buf, uint32_t tag, const void *value, uint16_t len);
/* One TLV within max bytes; returns the size it needs, also when cut. */
ZEPLINK_API uint16_t zepSetTLVEx(uint8_t *buf, uint16_t max, uint32_t tag, const void *value,
                                 uint16_t len);
/* A number as width bytes of packed BCD (width at most 128). */
ZEPLINK_API uint16_t zepSetTLVbcd(uint8_t *buf, uint32_t tag, uint32_t number, uint16_t width);
ZEPLINK_API uint16_t zepSetTLVbcdEx(uint8_t *buf, uint16_t max, uint32_t tag, uint32_t number,
                                    uint16_t width);
ZEPLINK_API uint16_t zepSetTLVbcd_64(uint8_t *buf, uint32_t tag, uint64_t number, uint16_t width);
ZEPLINK_API uint16_t zepSetTLVbcd_64Ex(uint8_t *buf, uint16_t max, uint32_t tag, uint64_t number,
                                       uint16_t width);
/* zepSetTLVEx at buf + offset; max is the room left at the offset. */
ZEPLINK_API uint16_t zepSetTLV_HL(uint8_t *buf, uint32_t offset, uint32_t tag, const void *value,
                                  uint16_t len);
ZEPLINK_API uint16_t zepSetTLV_HLEx(uint8_t *buf, uint32_t offset, uint16_t max, uint32_t tag,
                                    const void *value, uint16_t len);
ZEPLINK_API uint16_t zepReadTLVtag_HL(uint32_t *tag, const uint8_t *buf, uint32_t offset);
ZEPLINK_API uint16_t zepReadTLVlen_HL(uint16_t *len, const uint8_t *buf, uint32_t offset);

/* One TLV header at p; *value (when given) points at the value. Returns the
 * header size plus the length. zepReadTlvEx reads within max bytes: a header
 * or value that runs past max gives *len 0 and *value null, and a result
 * beyond max. */
ZEPLINK_API int32_t zepReadTlv(const uint8_t *p, uint32_t *tag, uint16_t *len,
                               const uint8_t **value);
ZEPLINK_API int32_t zepReadTlvEx(const uint8_t *p, uint16_t max, uint32_t *tag, uint16_t *len,
                                 const uint8_t **value);

/* Finds the occurrence-th TLV with the tag in the list (0 counts as 1),
 * looking inside the groups 0xDF02, 0xDF6E and 0xDF6F; zero-fills dst over
 * dstMax bytes and copies up to dstMax bytes of the value. Returns the
 * value's full length; 0 when not found (dst untouched). A TLV whose value
 * runs past the end of the list is not found. */
ZEPLINK_API uint16_t zepSearchTLV(uint32_t tag, int32_t occurrence, const uint8_t *list,
                                  uint16_t listLen, void *dst, uint16_t dstMax);
/* The same, decoding the first min(width, length) bytes of the value as
 * packed BCD into *out. Returns the found length; 0 when not found or empty
 * (*out untouched). */
ZEPLINK_API uint16_t zepSearchTLVbcd_8(uint32_t tag, int32_t occurrence, const uint8_t *list,
                                       uint16_t listLen, uint8_t *out, uint8_t width);
ZEPLINK_API uint16_t zepSearchTLVbcd_16(uint32_t tag, int32_t occurrence, const uint8_t *list,
                                        uint16_t listLen, uint16_t *out, uint8_t width);
ZEPLINK_API uint16_t zepSearchTLVbcd_32(uint32_t tag, int32_t occurrence, const uint8_t *list,
                                        uint16_t listLen, int32_t *out, uint8_t width);
ZEPLINK_API uint16_t zepSearchTLVbcd(uint32_t tag, int32_t occurrence, const uint8_t *list,
                                     uint16_t listLen, int32_t *out, uint8_t width);
ZEPLINK_API uint16_t zepSearchTLVbcd_64(uint32_t tag, int32_t occurrence, const uint8_t *list,
                                        uint16_t listLen, uint64_t *out, uint8_t width);

#endif
