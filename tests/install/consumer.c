/* A C99 caller of the installed library: sets its configuration directory,
 * reads the version, the default interface's settings and a result text.
 *   consumer CONFIG_DIR */
#include <stdio.h>
#include <string.h>

#include "ZepLink.h"

int main(int argc, char **argv) {
    char version[20];
    char text[68];
    ST_INTERFACE_XML_DATA settings;

    if (argc != 2) return 2;
    if (SetXmlFilePath(argv[1]) != 0) return 3;
    memset(version, 0, sizeof version);
    VOD_GetDllVersionEx(version, (int32_t)sizeof version);
    memset(&settings, 0, sizeof settings);
    settings.StructSize = (uint32_t)sizeof settings;
    if (FP3_GetInterfaceXmlDataByID("COM1", &settings) != DLL_RETCODE_SUCCESS) return 4;
    GetErrorMessage(DLL_RETCODE_INTERFACE_HANDLE_ERROR, text);
    printf("version %s\nCOM1 retries %u\n%s\n", version, (unsigned)settings.RetryCounter, text);
    return strcmp(version, "v16r29") == 0 ? 0 : 5;
}
