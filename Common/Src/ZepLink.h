/* ZepLink: the public C interface of the ECR link library.
 * Include this header; it pulls in every family of exports. */
#ifndef ZEPLINK_H
#define ZEPLINK_H

#include "ZepLinkBase.h"
#include "ZepLinkSettings.h"
#include "ZepLinkTlv.h"
#include "ZepLinkNames.h"
#include "ZepLinkComm.h"
#include "ZepLinkPairing.h"
#include "ZepLinkSecurity.h"
#include "ZepLinkFiscal.h"
#include "ZepLinkTicket.h"
#include "ZepLinkDocuments.h"
#include "ZepLinkEcrData.h"

#endif
