# Finds what the build needs and stops the configure at once, with the Debian
# package to install, when something is missing: a half-done compile that
# fails deep inside a source file tells a new user nothing.

# The message stays on one line (CMake leaves an indented line unwrapped).
macro(zep_missing text)
  message(FATAL_ERROR " ${text}")
endmacro()

# mbed TLS 2.x with its 1.3-compatible header (Debian ships no .pc for it).
# Output: the imported target zep::mbedtls.
function(zep_find_mbedtls)
  set(_pkg "libmbedtls-dev")
  find_path(ZEP_MBEDTLS_INCLUDE_DIR mbedtls/compat-1.3.h)
  find_library(ZEP_MBEDCRYPTO_LIBRARY mbedcrypto)
  find_library(ZEP_MBEDX509_LIBRARY mbedx509)
  if(NOT ZEP_MBEDTLS_INCLUDE_DIR OR NOT ZEP_MBEDCRYPTO_LIBRARY OR NOT ZEP_MBEDX509_LIBRARY)
    zep_missing("mbed TLS 2.x (mbedtls/compat-1.3.h, libmbedcrypto, libmbedx509) not found: install the Debian package ${_pkg}")
  endif()
  file(STRINGS "${ZEP_MBEDTLS_INCLUDE_DIR}/mbedtls/version.h" _ver
       REGEX "^#define[ \t]+MBEDTLS_VERSION_STRING[ \t]+\"[0-9.]+\"")
  string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" _ver "${_ver}")
  if(NOT _ver MATCHES "^2\\.")
    zep_missing("mbed TLS 2.x needed (with the 1.3 interface), found '${_ver}' in ${ZEP_MBEDTLS_INCLUDE_DIR}: install the Debian package ${_pkg}")
  endif()
  message(STATUS "mbed TLS ${_ver}: ${ZEP_MBEDX509_LIBRARY} ${ZEP_MBEDCRYPTO_LIBRARY}")
  add_library(zep::mbedtls INTERFACE IMPORTED GLOBAL)
  set_target_properties(zep::mbedtls PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${ZEP_MBEDTLS_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${ZEP_MBEDX509_LIBRARY};${ZEP_MBEDCRYPTO_LIBRARY}")
endfunction()

# GoogleTest with GoogleMock. Output: GTest::gtest, GTest::gtest_main, GTest::gmock.
function(zep_find_gtest)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND OR NOT TARGET GTest::gmock)
    zep_missing("GoogleTest with GoogleMock not found (needed by ZEP_BUILD_TESTS): install the Debian packages libgtest-dev libgmock-dev")
  endif()
endfunction()

# Google Benchmark. Output: benchmark::benchmark, benchmark::benchmark_main.
function(zep_find_benchmark)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    zep_missing("Google Benchmark not found (needed by ZEP_BUILD_BENCH): install the Debian package libbenchmark-dev")
  endif()
endfunction()

# SQLite 3, the simulated ECR's database engine. Output: SQLite::SQLite3.
function(zep_find_sqlite3)
  find_package(SQLite3 QUIET)
  if(NOT SQLite3_FOUND)
    zep_missing("SQLite 3 not found (needed by the simulated ECR of ZEP_BUILD_TESTS): install the Debian package libsqlite3-dev")
  endif()
endfunction()
