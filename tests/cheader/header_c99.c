/* The public header as a C99 caller sees it. */
#include "ZepLink.h"

int zeplink_c99_probe(void);
int zeplink_c99_probe(void) {
    ST_INTERFACE_XML_DATA s;
    s.StructSize = (uint32_t)sizeof s;
    return (int)s.StructSize + (int)sizeof(ST_GLOBAL_XML_DATA);
}
