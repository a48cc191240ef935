# What `cmake --install` puts under the prefix: the shared library with its
# SONAME links, the public headers in include/ZepLink, the pkg-config file
# zeplink.pc and the CMake package ZepLink (target ZepLink::ZepLinkDLL).
# Tests, benchmarks, fuzz targets, examples and the simulated ECR have no
# install rules.
include(CMakePackageConfigHelpers)

set(ZEP_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZepLink)

install(TARGETS ZepLinkDLL EXPORT ZepLinkTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${ZEP_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ZepLink)

install(EXPORT ZepLinkTargets NAMESPACE ZepLink:: DESTINATION ${ZEP_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZepLinkConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZepLinkConfig.cmake INSTALL_DESTINATION ${ZEP_CMAKE_DIR})
# The SONAME changes with the major version, so only that must match.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZepLinkConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZepLinkConfig.cmake ${PROJECT_BINARY_DIR}/ZepLinkConfigVersion.cmake
  DESTINATION ${ZEP_CMAKE_DIR})

# zeplink.pc is written when installing, so that it names the prefix actually
# installed into (cmake --install --prefix DIR), not the one configured.
set(ZEP_PC_PREFIX "@ZEP_PC_PREFIX@")
foreach(_dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${_dir}}")
    set(ZEP_PC_${_dir} "${CMAKE_INSTALL_${_dir}}")
  else()
    set(ZEP_PC_${_dir} "\${prefix}/${CMAKE_INSTALL_${_dir}}")
  endif()
endforeach()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(_pc_dest "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
else()
  set(_pc_dest "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/zeplink.pc.in ${PROJECT_BINARY_DIR}/zeplink.pc.in @ONLY)
install(CODE "
  set(ZEP_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/zeplink.pc.in\" \"${PROJECT_BINARY_DIR}/pc/zeplink.pc\" @ONLY)
  file(INSTALL \"${PROJECT_BINARY_DIR}/pc/zeplink.pc\"
       DESTINATION \"${_pc_dest}\")
")
