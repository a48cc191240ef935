/* ZepLink: common definitions of the public C interface. */
#ifndef ZEPLINK_BASE_H
#define ZEPLINK_BASE_H

#include <stdint.h>
#include <stddef.h>

#include "ZepLinkStructCodes.h"

#ifdef __cplusplus
/* C linkage keeps the exported names unmangled, so C and C++ callers link to the same symbols. */
#define ZEPLINK_EXTERN_C extern "C"
#else
#define ZEPLINK_EXTERN_C
#endif

#if defined(ZEPLINK_BUILDING)
/* Default visibility keeps these functions exported even when the library is compiled with
   -fvisibility=hidden. */
#define ZEPLINK_API ZEPLINK_EXTERN_C __attribute__((visibility("default")))
#else
#define ZEPLINK_API ZEPLINK_EXTERN_C
#endif

/* Compile-time checks of record layouts, usable from C99 and C++. */
#ifdef __cplusplus
#define ZEPLINK_STATIC_ASSERT(cond, msg) static_assert(cond, #msg)
#else
/* C99 has no static_assert: a false cond gives the array size -1, which the compiler must reject.
   msg is pasted into the typedef's name, so it must be an identifier, unique in its scope. */
#define ZEPLINK_STATIC_ASSERT(cond, msg) typedef char zeplink_sa_##msg[(cond) ? 1 : -1]
#endif
#define ZEPLINK_ASSERT_SIZE(type, size) ZEPLINK_STATIC_ASSERT(sizeof(type) == (size), type##_size)
#define ZEPLINK_ASSERT_OFFSET(type, field, off) \
    ZEPLINK_STATIC_ASSERT(offsetof(type, field) == (off), type##_##field##_offset)

/* Library result codes used across the interface. */
#define DLL_RETCODE_SUCCESS                 0x0000u
#define DLL_RETCODE_MEMORY_ERROR            0xF022u
#define DLL_RETCODE_JSON_ERROR              0xF025u
#define DLL_RETCODE_INVALID_STRUCT_SIZE     0xF02Au
#define DLL_RETCODE_OLD_STYLE_CALL_ERROR    0xF032u
#define DLL_RETCODE_NEW_STYLE_CALL_ERROR    0xF033u
#define DLL_RETCODE_INTERFACE_HANDLE_ERROR  0xF034u
#define DLL_RETCODE_INVALID_HANDLE          0xF035u
#define DLL_RETCODE_XML_FILE_ERROR          0xF036u
#define DLL_RETCODE_INTERFACE_ID_EXIST      0xF037u

/* Both values are positive as int32_t, so a check for a negative result misses them; comparing
   with MaxSize catches them for any smaller buffer. */
#define PREPARE_RESULT_INVALID_STRUCT_SIZE  0x7FFFFFFD
#define PREPARE_RESULT_MEMORY_ERROR         0x7FFFFFFE

#endif
