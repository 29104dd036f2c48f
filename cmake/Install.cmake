# cmake --install: the shared library, the platform libraries it loads at
# run time beside it, the exported headers with the platform headers they
# include, and a CMake package giving tessshared::tessshared.
include(CMakePackageConfigHelpers)

set(TESSSHARED_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tessshared)

get_property(tessshared_runtime_libraries GLOBAL PROPERTY TESSSHARED_RUNTIME_LIBRARIES)
install(TARGETS tessshared ${tessshared_runtime_libraries}
  EXPORT tesssharedTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Libraries the host's process loads beside libtessshared but that a host
# does not link against: they are installed, not exported.
get_property(tessshared_sibling_libraries GLOBAL PROPERTY TESSSHARED_SIBLING_LIBRARIES)
install(TARGETS ${tessshared_sibling_libraries}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${TESSSHARED_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
# Test hooks stay in the tree: the host's platform has none.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/quorv/include/ ${PROJECT_SOURCE_DIR}/platform/ztmath/include/
  DESTINATION ${TESSSHARED_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h" PATTERN "Testing.h" EXCLUDE)

install(EXPORT tesssharedTargets NAMESPACE tessshared:: DESTINATION ${TESSSHARED_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tesssharedConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tesssharedConfig.cmake
  INSTALL_DESTINATION ${TESSSHARED_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tesssharedConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tesssharedConfig.cmake ${PROJECT_BINARY_DIR}/tesssharedConfigVersion.cmake
  DESTINATION ${TESSSHARED_PACKAGE_DIR})
