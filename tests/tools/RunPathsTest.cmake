# Reads the run paths (RUNPATH and RPATH) of every ELF binary in the build tree and of every
# binary that installing puts into a scratch prefix, with readelf -d, and fails on any entry
# that is empty or relative: the loader reads those as the working folder, so a library
# planted there would be loaded. Entries must be absolute or start with $ORIGIN. Run with
# cmake -P; arguments: BUILD_DIR, WORK_DIR, READELF, REQUIRED (a ;-list of binaries that must
# be among those checked) and SKIPPED (a ;-list of folders of the build tree where other tests
# build and remove things while this one runs).
cmake_minimum_required(VERSION 3.25)

# The ELF executables and shared objects under `folder`, outside the folders `skipped` (a
# ;-list), in `out`.
function(elf_binaries folder skipped out)
  file(GLOB_RECURSE candidates LIST_DIRECTORIES false "${folder}/*")
  set(found "")
  foreach(candidate IN LISTS candidates)
    if(candidate MATCHES "/CMakeFiles/|\\.(o|a|cmake|txt|cpp|h|log|json|svg|tsv)$"
       OR IS_SYMLINK "${candidate}" OR NOT EXISTS "${candidate}")
      continue()
    endif()
    set(inside FALSE)
    foreach(folder IN LISTS skipped)
      string(FIND "${candidate}" "${folder}/" at)
      if(at EQUAL 0)
        set(inside TRUE)
      endif()
    endforeach()
    if(inside)
      continue()
    endif()
    file(READ "${candidate}" head LIMIT 18 HEX)
    # The ELF magic, then e_type (byte 16) 2 (executable) or 3 (shared object).
    if(head MATCHES "^7f454c46" AND head MATCHES "(02|03)00$")
      list(APPEND found "${candidate}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(bad "")
set(checked 0)
# Appends to `bad` every run path of `binary` that holds an empty or relative entry.
macro(check_binary binary)
  execute_process(COMMAND ${READELF} -d "${binary}" RESULT_VARIABLE rc OUTPUT_VARIABLE dynamic
    ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf -d ${binary} failed (${rc})")
  endif()
  math(EXPR checked "${checked} + 1")
  string(REGEX MATCHALL "Library (runpath|rpath): \\[[^]\n]*\\]" paths "${dynamic}")
  foreach(line IN LISTS paths)
    string(REGEX REPLACE "^Library (runpath|rpath): \\[(.*)\\]$" "\\2" path "${line}")
    set(entry "(/[^:]*|\\$ORIGIN(/[^:]*)?|\\$\\{ORIGIN\\}(/[^:]*)?)")
    if(NOT path MATCHES "^${entry}(:${entry})*$")
      string(APPEND bad "  ${binary}: [${path}]\n")
    endif()
  endforeach()
endmacro()

elf_binaries("${BUILD_DIR}" "${WORK_DIR};${SKIPPED}" built)
foreach(required IN LISTS REQUIRED)
  if(NOT required IN_LIST built)
    message(FATAL_ERROR "not found among the build tree's binaries: ${required}")
  endif()
endforeach()
foreach(binary IN LISTS built)
  check_binary("${binary}")
endforeach()

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed (${rc}): ${err}")
endif()
elf_binaries("${prefix}" "" installed)
list(LENGTH installed installedCount)
if(installedCount LESS 3)
  message(FATAL_ERROR "expected the command, the plug-in and the host library: ${installed}")
endif()
foreach(binary IN LISTS installed)
  check_binary("${binary}")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")

if(bad)
  message(FATAL_ERROR "run paths with an empty or relative entry:\n${bad}")
endif()
message(STATUS "${checked} binaries checked")
