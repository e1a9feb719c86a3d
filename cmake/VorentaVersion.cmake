# The one version number of the programs and the release, read from the
# file VERSION at the top of the repository: four dot-separated numbers, as
# the about page shows them ("1.01.2010.0513").
file(STRINGS ${PROJECT_SOURCE_DIR}/VERSION VORENTA_VERSION LIMIT_COUNT 1)
if(NOT VORENTA_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "VERSION must hold four numbers such as 1.01.2010.0513, not '${VORENTA_VERSION}'")
endif()
# The resource compiler reads a leading zero as octal: the numeric form drops
# them (0513 is 513), while the text keeps them as shown.
set(VORENTA_VERSION_NUMBERS "")
foreach(i 1 2 3 4)
  math(EXPR _part "${CMAKE_MATCH_${i}}" OUTPUT_FORMAT DECIMAL)
  if(_part GREATER 65535)
    message(FATAL_ERROR "VERSION: each number must fit in 16 bits, not ${_part}")
  endif()
  list(APPEND VORENTA_VERSION_NUMBERS ${_part})
endforeach()
list(JOIN VORENTA_VERSION_NUMBERS "," VORENTA_VERSION_COMMAS)
list(JOIN VORENTA_VERSION_NUMBERS "." VORENTA_VERSION_NUMBERS_DOTTED)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/VERSION)

# The version as a header for the code: VORENTA_VERSION_TEXT.
set(VORENTA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/resources/Version.h.in
               ${VORENTA_GENERATED_DIR}/resources/Version.h @ONLY)
add_library(vorenta_version INTERFACE)
target_include_directories(vorenta_version INTERFACE ${VORENTA_GENERATED_DIR})

# vorenta_add_version_resource(TARGET DESCRIPTION text): the version resource
# (product name, version, description) that Windows shows in a file's
# properties.
function(vorenta_add_version_resource target)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  set(VORENTA_FILE_DESCRIPTION ${ARG_DESCRIPTION})
  set(VORENTA_FILE_NAME ${target}${CMAKE_EXECUTABLE_SUFFIX})
  set(_rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/Version.rc.in ${_rc} @ONLY)
  target_sources(${target} PRIVATE ${_rc})
  # For the release test, which reads the resource back.
  set_target_properties(${target} PROPERTIES VORENTA_DESCRIPTION "${ARG_DESCRIPTION}")
endfunction()
