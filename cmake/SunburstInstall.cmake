# Install rules: the host library and its public headers, the SunBurst plug-in module in the
# folder the host's loader searches by default, the sunburst command, and a CMake package
# (find_package(Kelvane) -> Kelvane::core) for projects that build their own plug-ins.
# Included from the top-level CMakeLists.txt after every target is defined.
include(CMakePackageConfigHelpers)

set(KELVANE_INCLUDE_DIR "${CMAKE_INSTALL_INCLUDEDIR}/libsunburst")
set(KELVANE_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Kelvane")

# Exported as Kelvane::core and Kelvane::properties.
set_target_properties(kelvane-core PROPERTIES EXPORT_NAME core)
set_target_properties(kelvane-properties PROPERTIES EXPORT_NAME properties)
install(TARGETS kelvane-core kelvane-properties EXPORT KelvaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${KELVANE_INCLUDE_DIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/ DESTINATION ${KELVANE_INCLUDE_DIR}/host
  COMPONENT development FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/properties/ DESTINATION ${KELVANE_INCLUDE_DIR}/properties
  COMPONENT development FILES_MATCHING PATTERN "*.h" PATTERN "*.cxx")
# The property kinds' former include paths (host/Properties.h, host/VectorProperties.h).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/compat/host/ DESTINATION ${KELVANE_INCLUDE_DIR}/host
  COMPONENT development FILES_MATCHING PATTERN "*.h")

# The plug-in lives two levels below the library folder; the command one level beside it.
if(TARGET sunburst)
  set_target_properties(sunburst PROPERTIES INSTALL_RPATH "$ORIGIN/../..")
  install(TARGETS sunburst LIBRARY DESTINATION ${SUNBURST_PLUGIN_INSTALL_DIR} COMPONENT runtime)
endif()
if(TARGET sunburst-cli)
  file(RELATIVE_PATH _kelvane_bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(sunburst-cli PROPERTIES INSTALL_RPATH "$ORIGIN/${_kelvane_bin_to_lib}")
  install(TARGETS sunburst-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
endif()

install(EXPORT KelvaneTargets NAMESPACE Kelvane:: DESTINATION ${KELVANE_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KelvaneConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/KelvaneConfig.cmake
  INSTALL_DESTINATION ${KELVANE_CMAKE_DIR}
  PATH_VARS KELVANE_INCLUDE_DIR SUNBURST_PLUGIN_INSTALL_DIR)
# Before 1.0 a minor release may change the plug-in interface.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/KelvaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/KelvaneConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/KelvaneConfigVersion.cmake
  DESTINATION ${KELVANE_CMAKE_DIR} COMPONENT development)

# Installs into a scratch prefix, then configures, builds and runs a small outside project
# against it (tests/tools/consumer).
if(SUNBURST_BUILD_TESTS AND TARGET sunburst AND TARGET sunburst-cli)
  set(_kelvane_consumer_flags "")
  if(SUNBURST_SANITIZE)
    set(_kelvane_consumer_flags "-fsanitize=address,undefined")
  endif()
  add_test(NAME install.consumer_project
    COMMAND ${CMAKE_COMMAND}
      -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -DCONSUMER_SOURCE_DIR=${PROJECT_SOURCE_DIR}/tests/tools/consumer
      -DWORK_DIR=${CMAKE_BINARY_DIR}/consumer-test
      -DGENERATOR=${CMAKE_GENERATOR}
      -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
      -DCXX_FLAGS=${_kelvane_consumer_flags}
      -DBIN_DIR=${CMAKE_INSTALL_BINDIR}
      -DLIB_DIR=${CMAKE_INSTALL_LIBDIR}
      -DPLUGIN_DIR=${SUNBURST_PLUGIN_INSTALL_DIR}
      -P ${PROJECT_SOURCE_DIR}/tests/tools/consumer/RunConsumerTest.cmake)
  set_tests_properties(install.consumer_project PROPERTIES TIMEOUT 600)
endif()
