# The table of the designed glyphs that the game's drawing needs (draw/game_glyphs.cpp),
# generated beside the faces from the same sources. Included by cmake/core.cmake after
# fonts/fonts.cmake; sets
#   VORLET_DESIGN_TABLE  the generated file, in the faces' build folder
#   vorlet_design_table  the target that generates it

set(VORLET_DESIGN_TABLE ${VORLET_FONT_DIR}/design_table.inc)
add_custom_command(
  OUTPUT ${VORLET_DESIGN_TABLE}
  COMMAND ${Python_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_design_table.py
          --faces ${VORLET_ROOT}/fonts/build_faces.py --out ${VORLET_DESIGN_TABLE}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_design_table.py ${VORLET_ROOT}/fonts/build_faces.py
          ${VORLET_ROOT}/fonts/glyphs.txt ${VORLET_ROOT}/fonts/unifont/unifont.hex.gz
  COMMENT "Generating the table of designed glyphs"
  VERBATIM
)
add_custom_target(vorlet_design_table DEPENDS ${VORLET_DESIGN_TABLE})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/game_glyphs.cpp PROPERTIES
  OBJECT_DEPENDS ${VORLET_DESIGN_TABLE})
