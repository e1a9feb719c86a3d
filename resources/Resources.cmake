# The artwork is drawn at build time by make-artwork.sh (ImageMagick) and
# compiled into each executable that shows the windows.
set(ARTWORK_DIR ${CMAKE_BINARY_DIR}/artwork CACHE INTERNAL "")
set(RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
set(ARTWORK_FILES ${ARTWORK_DIR}/about.bmp ${ARTWORK_DIR}/banner.bmp ${ARTWORK_DIR}/tray32.ico
                  ${ARTWORK_DIR}/window16.ico CACHE INTERNAL "")
if(NOT TARGET vorenta_artwork)
  find_program(IMAGEMAGICK_CONVERT convert REQUIRED)
  add_custom_command(OUTPUT ${ARTWORK_FILES}
    COMMAND ${RESOURCES_DIR}/make-artwork.sh ${ARTWORK_DIR}
    DEPENDS ${RESOURCES_DIR}/make-artwork.sh
    COMMENT "Drawing the artwork")
  add_custom_target(vorenta_artwork DEPENDS ${ARTWORK_FILES})
  configure_file(${RESOURCES_DIR}/Vorenta.rc.in ${ARTWORK_DIR}/Vorenta.rc @ONLY)
endif()

# vorenta_add_resources(TARGET): icons, pictures and the manifest.
function(vorenta_add_resources target)
  target_sources(${target} PRIVATE ${ARTWORK_DIR}/Vorenta.rc)
  set_source_files_properties(${ARTWORK_DIR}/Vorenta.rc PROPERTIES
    OBJECT_DEPENDS "${ARTWORK_FILES};${RESOURCES_DIR}/Vorenta.manifest;${RESOURCES_DIR}/ResourceIds.h")
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  add_dependencies(${target} vorenta_artwork)
endfunction()
