/* ZepLink: application fingerprint and host settings. */
#ifndef ZEPLINK_SECURITY_H
#define ZEPLINK_SECURITY_H

#include "ZepLinkBase.h"

/* Names the JAR file that stands for the application in its fingerprint.
 * Only under the Java launcher (java, JAVA.EXE, JAVAW.EXE) and only for a
 * path whose part from its first '.' is ".jar" in any case, at most 511
 * characters. Works once per process. 0 when stored, else 1. */
ZEPLINK_API uint32_t SetJavaClassPath(const char* path);

/* Names the executable, library or JAR file that stands for the application
 * in its fingerprint (hosts that run as web services): a path ending in
 * ".exe", ".dll", ".so" or ".jar" (exact case), at most 511 characters.
 * Only the first call of the process counts. */
ZEPLINK_API void SetWebService(const char* path);

#endif
