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

set(core_sources
  src/color.cpp
  src/text.cpp src/unit_scan.cpp src/unit_count.cpp src/unit_utf8.cpp src/unit_text.cpp
  src/json.cpp
  src/component.cpp src/component_reader.cpp
  src/json_units.cpp src/json_units_x86.cpp
  src/page_advice.cpp
  src/language.cpp
  src/dialect.cpp
  src/game.cpp
  src/nbt.cpp
  src/nbt_document.cpp
  src/java_text.cpp
  src/snbt.cpp
  src/snbt_number.cpp
  src/legacy_writer.cpp
  src/html.cpp
  src/ansi.cpp
  src/minimessage.cpp
  src/minimessage_gradient.cpp
  src/minimessage_writer.cpp
  src/system.cpp
  src/layout.cpp
  src/render.cpp
  src/picture.cpp
)
list(TRANSFORM core_sources PREPEND ${VORLET_ROOT}/)
add_library(vorlet_core_objects OBJECT ${core_sources} ${VORLET_FACE_SOURCES})
add_dependencies(vorlet_core_objects vorlet_font_files)
set_target_properties(vorlet_core_objects PROPERTIES CXX_VISIBILITY_PRESET default)
# Visible functions may still be inlined: the shared library binds its own calls (-Bsymbolic).
target_compile_options(vorlet_core_objects PRIVATE -fno-semantic-interposition)
target_include_directories(vorlet_core_objects PUBLIC ${VORLET_ROOT}/src ${VORLET_ROOT}/fonts)
target_link_libraries(vorlet_core_objects PUBLIC Freetype::Freetype)

add_library(vorlet_core STATIC)
target_link_libraries(vorlet_core PUBLIC vorlet_core_objects)
