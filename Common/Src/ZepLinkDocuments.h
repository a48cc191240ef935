/* ZepLink: further ticket commands, documents and their records. */
#ifndef ZEPLINK_DOCUMENTS_H
#define ZEPLINK_DOCUMENTS_H

#include "ZepLinkBase.h"

#endif
