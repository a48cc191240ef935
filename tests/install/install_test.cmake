# The library as a Linux caller gets it (run with cmake -P):
#
#   MODE=install     installs the built tree into a scratch prefix, checks that
#                    only the library, its public headers, zeplink.pc and the
#                    CMake package landed there, then builds and runs callers
#                    against that prefix only: a C99 program with pkg-config,
#                    a CMake project with find_package(ZepLink), and the
#                    example examples/pos_minimal.c (pkg-config) against the
#                    simulated ECR, with each of its export surfaces.
#   MODE=subproject  configures a parent project that pulls the tree in with
#                    add_subdirectory, builds it and runs its program.
#
# Inputs: MODE, SOURCE_DIR, BUILD_DIR, SCRATCH, GENERATOR, C_COMPILER, PKG_CONFIG, LIBDIR,
# INCLUDEDIR, VERSION, WERROR, JOBS, SIMECR (the simulated ECR program), DATA_DIR (its data).

function(zep_run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  set(zep_out "${out}" PARENT_SCOPE)
endfunction()

# Runs a consumer program with a configuration directory of its own.
function(zep_run_consumer what program)
  set(config "${program}-config")
  file(MAKE_DIRECTORY "${config}")
  zep_run("${what}" ${program} "${config}")
  if(NOT zep_out MATCHES "version v16r29")
    message(FATAL_ERROR "${what}: unexpected output:\n${zep_out}")
  endif()
  message(STATUS "${what}: ok")
endfunction()

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
set(consumer_src "${SOURCE_DIR}/tests/install/consumer.c")

if(MODE STREQUAL "subproject")
  zep_run("configure of the parent project" ${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/install/parent"
    -B "${SCRATCH}/build" -G "${GENERATOR}" -DCMAKE_C_COMPILER=${C_COMPILER}
    -DCMAKE_BUILD_TYPE=Debug -DZEPLINK_SOURCE_DIR=${SOURCE_DIR} -DZEP_WERROR=${WERROR})
  zep_run("build of the parent project" ${CMAKE_COMMAND} --build "${SCRATCH}/build" -j ${JOBS})
  zep_run_consumer("parent project's program" "${SCRATCH}/build/consumer")
  return()
endif()

set(prefix "${SCRATCH}/prefix")
zep_run("install" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

# Exactly the library with its links, the public headers and the two package files.
string(REPLACE "." "\\." v "${VERSION}")
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
set(allowed
  "^${LIBDIR}/libZepLinkDLL\\.so(\\.${major}|\\.${v})?$"
  "^${INCLUDEDIR}/ZepLink/ZepLink[A-Za-z]*\\.h$"
  "^${LIBDIR}/cmake/ZepLink/ZepLink(Config|ConfigVersion|Targets|Targets-[a-z]+)\\.cmake$"
  "^${LIBDIR}/pkgconfig/zeplink\\.pc$")
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${prefix}" "${prefix}/*")
foreach(f ${installed})
  set(ok FALSE)
  foreach(re ${allowed})
    if(f MATCHES "${re}")
      set(ok TRUE)
    endif()
  endforeach()
  if(NOT ok)
    message(FATAL_ERROR "installed but not part of the package: ${f}")
  endif()
endforeach()
file(GLOB public_headers RELATIVE "${SOURCE_DIR}/Common/Src" "${SOURCE_DIR}/Common/Src/ZepLink*.h")
list(TRANSFORM public_headers PREPEND "${INCLUDEDIR}/ZepLink/")
set(links "${LIBDIR}/libZepLinkDLL.so" "${LIBDIR}/libZepLinkDLL.so.${major}")
foreach(f ${public_headers} ${links} "${LIBDIR}/libZepLinkDLL.so.${VERSION}")
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
foreach(f ${links})
  if(NOT IS_SYMLINK "${prefix}/${f}")
    message(FATAL_ERROR "not a link: ${f}")
  endif()
endforeach()

# A C99 program built with what pkg-config says, and nothing of the build tree.
set(ENV{PKG_CONFIG_LIBDIR} "${prefix}/${LIBDIR}/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
zep_run("pkg-config" ${PKG_CONFIG} --modversion zeplink)
string(STRIP "${zep_out}" pcversion)
if(NOT pcversion STREQUAL VERSION)
  message(FATAL_ERROR "zeplink.pc has version ${pcversion}, the project ${VERSION}")
endif()
zep_run("pkg-config" ${PKG_CONFIG} --static --libs zeplink)
if(NOT zep_out MATCHES "-lmbedcrypto")
  message(FATAL_ERROR "zeplink.pc: mbed TLS is not under Libs.private: ${zep_out}")
endif()
zep_run("pkg-config" ${PKG_CONFIG} --cflags --libs zeplink)
separate_arguments(pcflags UNIX_COMMAND "${zep_out}")
file(MAKE_DIRECTORY "${SCRATCH}/c99")
zep_run("C99 build with pkg-config" ${C_COMPILER} -std=c99 -Wall -Wextra -pedantic -Werror
  "${consumer_src}" ${pcflags} -o "${SCRATCH}/c99/consumer")
set(ENV{LD_LIBRARY_PATH} "${prefix}/${LIBDIR}")
zep_run_consumer("C99 program (pkg-config)" "${SCRATCH}/c99/consumer")

# The example a new user starts from, built the same way, run against the
# simulated ECR: the record and JSON exports, then the handle-less ones.
zep_run("C99 build of pos_minimal with pkg-config" ${C_COMPILER} -std=c99 -Wall -Wextra -pedantic -Werror
  "${SOURCE_DIR}/examples/pos_minimal.c" ${pcflags} -o "${SCRATCH}/c99/pos_minimal")
foreach(mode records handleless)
  set(config "${SCRATCH}/c99/pos_minimal-${mode}")
  file(MAKE_DIRECTORY "${config}")
  set(extra)
  if(mode STREQUAL "handleless")
    set(extra --handleless)
  endif()
  zep_run("pos_minimal (${mode})" ${SOURCE_DIR}/scripts/run_with_simecr.sh "${SIMECR}" "${DATA_DIR}"
    "${SCRATCH}/c99/pos_minimal" @ECR@ "${config}" ${extra})
  if(NOT zep_out MATCHES "pos_minimal: (two receipts|one receipt) done")
    message(FATAL_ERROR "pos_minimal (${mode}): unexpected output:\n${zep_out}")
  endif()
  message(STATUS "pos_minimal (${mode}): ok")
endforeach()
unset(ENV{LD_LIBRARY_PATH})

# A CMake project with find_package(ZepLink), looking in the prefix only.
zep_run("configure of the find_package project" ${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/install/consumer"
  -B "${SCRATCH}/cmake" -G "${GENERATOR}" -DCMAKE_C_COMPILER=${C_COMPILER}
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -DCMAKE_C_FLAGS=-Wall\ -Wextra\ -pedantic\ -Werror)
if(NOT zep_out MATCHES "ZepLink ${v} from ${prefix}/")
  message(FATAL_ERROR "find_package(ZepLink) did not take the scratch prefix:\n${zep_out}")
endif()
zep_run("build of the find_package project" ${CMAKE_COMMAND} --build "${SCRATCH}/cmake")
zep_run_consumer("CMake program (find_package)" "${SCRATCH}/cmake/consumer")
