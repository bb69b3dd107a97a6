# Installs the build tree into a scratch prefix, checks the GNU layout, then configures, builds
# and runs the consumer project against that prefix. Run with cmake -P; arguments: BUILD_DIR,
# CONSUMER_SOURCE_DIR, WORK_DIR, GENERATOR, CXX_COMPILER, CXX_FLAGS (may be empty), and the
# install folders BIN_DIR, LIB_DIR and PLUGIN_DIR relative to the prefix.
cmake_minimum_required(VERSION 3.25)

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  message(STATUS "${what}: ok")
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(f
    ${BIN_DIR}/sunburst
    ${PLUGIN_DIR}/libsunburst.so
    ${LIB_DIR}/libsunburst-cairo.so
    include/libsunburst/host/Graph.h
    include/libsunburst/host/PluginLister.h
    include/libsunburst/properties/MutableContainer.h
    include/libsunburst/properties/VectorProperties.h
    include/libsunburst/host/VectorProperties.h
    ${LIB_DIR}/cmake/Kelvane/KelvaneConfig.cmake
    ${LIB_DIR}/cmake/Kelvane/KelvaneConfigVersion.cmake)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(GLOB core_libs ${prefix}/${LIB_DIR}/libkelvane-core.so*)
if(NOT core_libs)
  message(FATAL_ERROR "not installed: libkelvane-core.so")
endif()
file(GLOB_RECURSE cxx_bodies ${prefix}/include/libsunburst/properties/cxx/*.cxx)
if(NOT cxx_bodies)
  message(FATAL_ERROR "not installed: the template bodies under properties/cxx/")
endif()

run_step("configure consumer" ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE_DIR} -B ${WORK_DIR}/build
  -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  -DCMAKE_PREFIX_PATH=${prefix})
run_step("build consumer" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run_step("run consumer" ${WORK_DIR}/build/consumer)
message(STATUS "${step_output}")

# The installed command runs from the prefix (its run path finds the installed host library)
# and, given no --plugin, finds the plug-in module installed beside it.
run_step("run installed command" ${prefix}/${BIN_DIR}/sunburst -o ${WORK_DIR}/default.svg)
if(NOT EXISTS ${WORK_DIR}/default.svg)
  message(FATAL_ERROR "the installed command wrote no picture")
endif()

# PNG and PDF come from the drawing module installed beside the host library. Without it they
# fail with a message that names it, and nothing is written, while SVG needs nothing of it.
run_step("draw a PNG with the installed command" ${prefix}/${BIN_DIR}/sunburst
  -o ${WORK_DIR}/default.png)
file(READ ${WORK_DIR}/default.png png_magic LIMIT 4 HEX)
if(NOT png_magic STREQUAL "89504e47")
  message(FATAL_ERROR "the installed command wrote no PNG image: ${png_magic}")
endif()
file(REMOVE ${prefix}/${LIB_DIR}/libsunburst-cairo.so)
execute_process(COMMAND ${prefix}/${BIN_DIR}/sunburst -o ${WORK_DIR}/missing.pdf
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "drawing module libsunburst-cairo\\.so"
   OR EXISTS ${WORK_DIR}/missing.pdf)
  message(FATAL_ERROR "a PDF without the drawing module: exit ${rc}, message: ${err}")
endif()
message(STATUS "without the drawing module: ${err}")
run_step("SVG without the drawing module" ${prefix}/${BIN_DIR}/sunburst -o ${WORK_DIR}/again.svg)
