/* ZepLink: transaction exports and request builders. */
#ifndef ZEPLINK_TICKET_H
#define ZEPLINK_TICKET_H

#include "ZepLinkBase.h"

#endif
