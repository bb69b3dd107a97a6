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

# Run paths. The loader reads an empty or relative run-path entry as the working folder, so
# every entry here is absolute or relative to the binary itself ($ORIGIN). A build-tree binary
# finds the host library in the build tree; installing rewrites its run path in place to the
# installed layout's, which therefore must not be longer: the build-tree one repeats its entry
# until it is long enough (a repeated folder is searched once more, harmlessly).
function(sunburst_runpath target build_folder install_runpath destination)
  file(RELATIVE_PATH to_core "${build_folder}" "${PROJECT_BINARY_DIR}/host")
  set(build_runpath "$ORIGIN/${to_core}")
  set(padded "${build_runpath}")
  string(LENGTH "${install_runpath}" wanted)
  string(LENGTH "${padded}" length)
  while(length LESS wanted)
    string(APPEND padded ":${build_runpath}")
    string(LENGTH "${padded}" length)
  endwhile()
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${padded}")
  install(CODE "file(RPATH_SET FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\" NEW_RPATH \"${install_runpath}\")"
    COMPONENT runtime)
endfunction()

# The host library needs no folder of the build tree, only those of the libraries it links
# (clang's OpenMP runtime lives outside the system folders): the same run path built and
# installed, so it is never rewritten, and never padded with an empty entry for that.
set_target_properties(kelvane-core PROPERTIES BUILD_WITH_INSTALL_RPATH ON
  INSTALL_RPATH_USE_LINK_PATH ON)

# The plug-in lives two levels below the library folder; the command one level beside it.
if(TARGET sunburst)
  install(TARGETS sunburst LIBRARY DESTINATION ${SUNBURST_PLUGIN_INSTALL_DIR} COMPONENT runtime)
  sunburst_runpath(sunburst "${PROJECT_BINARY_DIR}/sunburst" "$ORIGIN/../.."
    ${SUNBURST_PLUGIN_INSTALL_DIR})
endif()
if(TARGET sunburst-cli)
  file(RELATIVE_PATH _kelvane_bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS sunburst-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  install(TARGETS sunburst-openmp-wait sunburst-cairo LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT runtime)
  sunburst_runpath(sunburst-cli "${PROJECT_BINARY_DIR}/tools/sunburst"
    "$ORIGIN/${_kelvane_bin_to_lib}" ${CMAKE_INSTALL_BINDIR})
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

# No built or installed binary may search the working folder for libraries.
if(SUNBURST_BUILD_TESTS AND TARGET sunburst AND TARGET sunburst-cli AND TARGET test_host)
  find_program(SUNBURST_READELF NAMES readelf REQUIRED)
  add_test(NAME install.run_paths
    COMMAND ${CMAKE_COMMAND}
      -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -DWORK_DIR=${CMAKE_BINARY_DIR}/run-paths-test
      -DREADELF=${SUNBURST_READELF}
      "-DREQUIRED=$<TARGET_FILE:sunburst-cli>;$<TARGET_FILE:sunburst>;$<TARGET_FILE:test_host>"
      "-DSKIPPED=${CMAKE_BINARY_DIR}/consumer-test;${CMAKE_BINARY_DIR}/Testing"
      -P ${PROJECT_SOURCE_DIR}/tests/tools/RunPathsTest.cmake)
  set_tests_properties(install.run_paths PROPERTIES TIMEOUT 300)
endif()
