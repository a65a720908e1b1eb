# The core as every build uses it (the Python modules, the C++ tests, the fuzz targets and
# the benchmark): language and warning settings, the sanitizers, and
#   vorlet_core_objects  OBJECT library: src/ and the embedded faces, position-independent,
#                        default visibility (the shared library's version script decides
#                        what leaves it)
#   vorlet_core          STATIC archive of the same objects, for executables
# Include it before defining other targets: the settings apply to targets made after it.

get_filename_component(VORLET_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

option(VORLET_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# Results of layout are compared exactly; keep multiply-adds unfused on every target.
add_compile_options(-Wall -Wextra -ffp-contract=off)
if(VORLET_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(Freetype)
if(NOT Freetype_FOUND)
  message(FATAL_ERROR "FreeType's headers and library were not found: install Debian's "
                      "libfreetype-dev (apt-get install libfreetype-dev)")
endif()
if(NOT Python_Interpreter_FOUND)
  find_package(Python 3 COMPONENTS Interpreter REQUIRED)  # runs the face generator
endif()
include(${VORLET_ROOT}/fonts/fonts.cmake)
include(${VORLET_ROOT}/src/glyphs/design_table.cmake)

set(core_sources
  src/scan/java_text.cpp
  src/units/unit_scan.cpp src/units/unit_count.cpp src/units/units_to_utf8.cpp
  src/units/utf8_to_units.cpp src/platform/cpu.cpp src/units/kernels.cpp
  src/model/color.cpp src/model/text.cpp
  src/tree/tree.cpp src/tree/json.cpp src/tree/nbt.cpp src/tree/nbt_document.cpp src/tree/snbt.cpp
  src/tree/snbt_number.cpp
  src/read/json_component.cpp src/read/one_pass_reader.cpp src/read/language.cpp
  src/read/dialect.cpp src/read/game_reading.cpp src/read/minimessage_reader.cpp
  src/read/minimessage_gradient.cpp
  src/write/json_units.cpp src/write/json_units_x86.cpp src/platform/page_advice.cpp
  src/write/legacy_writer.cpp src/write/html_writer.cpp src/write/ansi_writer.cpp
  src/write/minimessage_writer.cpp
  src/component/version.cpp
  src/component/edit.cpp src/component/replace_text.cpp src/component/state.cpp
  src/glyphs/font_system.cpp src/layout/layout.cpp src/draw/memory_limits.cpp src/draw/canvas.cpp
  src/draw/pipeline.cpp src/draw/render.cpp src/draw/picture.cpp
  src/component/read/read_component.cpp src/component/read/read_events.cpp src/component/read/read_kept_data.cpp
  src/component/read/resolve.cpp
  src/component/write/write_component.cpp src/component/write/write_rules.cpp
  src/component/read/read_minimessage.cpp src/component/write/write_minimessage.cpp
  src/component/write/html_runs.cpp src/component/write/html.cpp src/component/write/ansi.cpp
  src/glyphs/game_glyphs.cpp src/layout/game_layout.cpp
  src/columns/page_buffer.cpp src/columns/parallel.cpp src/columns/text_input.cpp
  src/columns/column_ops.cpp src/columns/column_run.cpp src/columns/arrow_export.cpp
)
list(TRANSFORM core_sources PREPEND ${VORLET_ROOT}/)
add_library(vorlet_core_objects OBJECT ${core_sources} ${VORLET_FACE_SOURCES})
add_dependencies(vorlet_core_objects vorlet_font_files vorlet_design_table)
set_target_properties(vorlet_core_objects PROPERTIES CXX_VISIBILITY_PRESET default)
# Visible functions may still be inlined: the shared library binds its own calls (-Bsymbolic).
target_compile_options(vorlet_core_objects PRIVATE -fno-semantic-interposition)
target_include_directories(vorlet_core_objects PUBLIC ${VORLET_ROOT}/src ${VORLET_ROOT}/fonts)
target_include_directories(vorlet_core_objects PRIVATE ${VORLET_FONT_DIR})
target_link_libraries(vorlet_core_objects PUBLIC Freetype::Freetype)

add_library(vorlet_core STATIC)
target_link_libraries(vorlet_core PUBLIC vorlet_core_objects)
