# Shared build settings for our own targets.

function(vorenta_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                           -Wconversion -Wno-sign-conversion)
  if(VORENTA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC 12's flow warnings misfire on std::optional and vector inlined at
    # -O2 (its known false positives); they stay visible but do not fail.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized
                             -Wno-error=array-bounds -Wno-error=stringop-overflow
                             -Wno-error=stringop-overread -Wno-error=restrict)
    endif()
  endif()
  if(VORENTA_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined
                                             -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# vorenta_library(NAME SOURCES... [DEPS libs...])
function(vorenta_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  vorenta_warnings(${name})
endfunction()

# vorenta_test(NAME SOURCES... [DEPS libs...] [TIMEOUT seconds])
# A GoogleTest executable; its cases are listed at test time (never during the
# build, which would start Wine without a display).
function(vorenta_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  vorenta_warnings(${name})
  # Window tests share one desktop: activation and focus are global to it, so
  # tests that make windows take turns.
  set(_lock "")
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/tests/(win|e2e)/")
    set(_lock RESOURCE_LOCK desktop)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${_lock})
endfunction()
