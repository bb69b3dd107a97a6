# Reads the dynamic symbol table of the plug-in module (MODULE) with NM and fails unless the
# module exports exactly its public face: the factory object, the SunBurst class, circleArea,
# computeRadiusIncr, radiusSpace, DEFAULT_RADIUS_INCR and the six iterator pool managers.
# Instantiations of the standard library's and the host's templates, which modules share by
# design, and symbols the compiler and its runtimes reserve are let through. Run with cmake -P.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE table ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}: ${err}")
endif()
string(REPLACE "\n" ";" lines "${table}")
set(mangled "")
foreach(line ${lines})
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
  # Type information of plain function types (_ZTIF..., _ZTSF...) is what clang's
  # function-call sanitizer emits for every function it checks; no host names it.
  if(name STREQUAL "" OR name MATCHES "^_ZZ?(N|NK)?St|^_ZN9__gnu_cxx|^__|^_(init|fini)$|^\\.gomp_critical_user_|^_ZT[IS]F")
    continue()
  endif()
  list(APPEND mangled "${name}")
endforeach()
execute_process(COMMAND ${CXXFILT} ${mangled} OUTPUT_VARIABLE demangled RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CXXFILT} failed")
endif()
string(REPLACE "\n" ";" exported "${demangled}")
list(REMOVE_ITEM exported "")

set(own_patterns
  "^SunBurstFactoryInitializer$"
  "^SunBurst::"
  "^(vtable|typeinfo|typeinfo name) for SunBurst$"
  "^circleArea\\(double\\)$"
  "^computeRadiusIncr\\(double, double, double\\)$"
  "^radiusSpace$"
  "^DEFAULT_RADIUS_INCR$"
  "kel::MemoryPool<.*>::(_memoryChunkManager$|MemoryChunkManager::)")
set(unexpected "")
set(managers 0)
foreach(symbol ${exported})
  set(known FALSE)
  foreach(pattern ${own_patterns})
    if(symbol MATCHES "${pattern}")
      set(known TRUE)
    endif()
  endforeach()
  if(NOT known AND NOT symbol MATCHES "^kel::")
    list(APPEND unexpected "${symbol}")
  endif()
  if(symbol MATCHES "^kel::MemoryPool<.*>::_memoryChunkManager$")
    math(EXPR managers "${managers} + 1")
  endif()
endforeach()
if(unexpected)
  list(JOIN unexpected "\n  " text)
  message(FATAL_ERROR "${MODULE} exports symbols of its own that no host should see:\n  ${text}")
endif()
foreach(required "SunBurstFactoryInitializer" "SunBurst::run()" "vtable for SunBurst"
    "circleArea(double)" "computeRadiusIncr(double, double, double)" "radiusSpace"
    "DEFAULT_RADIUS_INCR")
  list(FIND exported "${required}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${MODULE} does not export ${required}")
  endif()
endforeach()
if(NOT managers EQUAL 6)
  message(FATAL_ERROR "${MODULE} exports ${managers} iterator pool managers instead of 6")
endif()
list(LENGTH exported count)
message(STATUS "${MODULE}: ${count} exported symbols of its own and of the host's templates")
