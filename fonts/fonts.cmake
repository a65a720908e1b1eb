# The four built-in faces: generated from fonts/glyphs.txt and the Unifont bitmaps at build
# time by ${Python_EXECUTABLE} (which needs fontTools), then assembled into the core as
# read-only data. Included by cmake/core.cmake; sets
#   VORLET_FACE_SOURCES  the sources that embed the faces
#   vorlet_font_files    the target that generates them (into <build>/fonts)

execute_process(COMMAND ${Python_EXECUTABLE} -c "import fontTools"
                RESULT_VARIABLE VORLET_HAVE_FONTTOOLS OUTPUT_QUIET ERROR_QUIET)
if(NOT VORLET_HAVE_FONTTOOLS EQUAL 0)
  message(FATAL_ERROR "The face generator needs fontTools for ${Python_EXECUTABLE} "
                      "(pip install fonttools)")
endif()

set(VORLET_FONT_DIR ${CMAKE_BINARY_DIR}/fonts)
set(VORLET_FACE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/embedded_fonts.S
                        ${CMAKE_CURRENT_LIST_DIR}/embedded_fonts.cpp)
set(generator_inputs
  ${CMAKE_CURRENT_LIST_DIR}/build_faces.py
  ${CMAKE_CURRENT_LIST_DIR}/glyphs.txt
  ${CMAKE_CURRENT_LIST_DIR}/unifont/unifont.hex.gz
)

# One command per face, so the four run in parallel; they rerun only when the generator or
# its sources change.
set(face_files)
set(face_definitions)  # VORLET_FONT_<SLOT>="<path>", which embedded_fonts.S includes
foreach(slot regular bold italic bold_italic)
  set(out ${VORLET_FONT_DIR}/${slot}.ttf)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${Python_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/build_faces.py
            --face ${slot} --out ${out}
    DEPENDS ${generator_inputs}
    COMMENT "Generating ${slot} face"
    VERBATIM
  )
  list(APPEND face_files ${out})
  string(TOUPPER ${slot} upper)
  list(APPEND face_definitions "VORLET_FONT_${upper}=\"${out}\"")
endforeach()
add_custom_target(vorlet_font_files DEPENDS ${face_files})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/embedded_fonts.S PROPERTIES
  COMPILE_DEFINITIONS "${face_definitions}"
  OBJECT_DEPENDS "${face_files}"
)
