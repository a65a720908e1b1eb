# The four built-in faces: generated from fonts/glyphs.txt and the Unifont
# bitmaps at build time, then linked into the module as read-only data.

execute_process(COMMAND ${Python_EXECUTABLE} -c "import fontTools"
                RESULT_VARIABLE VORLET_HAVE_FONTTOOLS OUTPUT_QUIET ERROR_QUIET)
if(NOT VORLET_HAVE_FONTTOOLS EQUAL 0)
  message(FATAL_ERROR "The face generator needs fontTools for ${Python_EXECUTABLE} "
                      "(pip install fonttools)")
endif()

set(VORLET_FONT_DIR ${CMAKE_CURRENT_BINARY_DIR}/fonts)
set(VORLET_FONT_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/fonts/build_faces.py
  ${CMAKE_CURRENT_SOURCE_DIR}/fonts/glyphs.txt
  ${CMAKE_CURRENT_SOURCE_DIR}/fonts/unifont/unifont.hex.gz
)

# One command per face, so the four run in parallel; they rerun only when the
# generator or its sources change.
set(VORLET_FONT_FILES)
foreach(slot regular bold italic bold_italic)
  set(out ${VORLET_FONT_DIR}/${slot}.ttf)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${Python_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/fonts/build_faces.py
            --face ${slot} --out ${out}
    DEPENDS ${VORLET_FONT_SOURCES}
    COMMENT "Generating ${slot} face"
    VERBATIM
  )
  list(APPEND VORLET_FONT_FILES ${out})
endforeach()
add_custom_target(vorlet_font_files DEPENDS ${VORLET_FONT_FILES})

add_library(vorlet_fonts STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/fonts/embedded_fonts.S
  ${CMAKE_CURRENT_SOURCE_DIR}/fonts/embedded_fonts.cpp
)
add_dependencies(vorlet_fonts vorlet_font_files)
target_include_directories(vorlet_fonts PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/fonts)
set(VORLET_FONT_DEFINITIONS)
foreach(slot regular bold italic bold_italic)
  string(TOUPPER ${slot} upper)
  list(APPEND VORLET_FONT_DEFINITIONS "VORLET_FONT_${upper}=\"${VORLET_FONT_DIR}/${slot}.ttf\"")
endforeach()
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/fonts/embedded_fonts.S PROPERTIES
  COMPILE_DEFINITIONS "${VORLET_FONT_DEFINITIONS}"
  OBJECT_DEPENDS "${VORLET_FONT_FILES}"
)
