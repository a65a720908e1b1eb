# The Python side. Every extension module is a thin layer over one shared library,
#   libvorlet_core.so  the core (faces included) and the binding frame with its classes,
# so that a process holds one copy of the faces, of FreeType and of each type object however
# many of the modules it imports. The library sits in vorlet.libs/ beside the modules, in the
# build tree as in the wheel, and the modules find it through their RPATH.
# Included by the top-level CMakeLists.txt (source paths are relative to it), after
# cmake/core.cmake.

find_package(Python 3.13 COMPONENTS Interpreter Development.Module REQUIRED)

set(VORLET_LIBS_DIR vorlet.libs)

add_library(vorlet_lib SHARED
  bindings/frame/frame.cpp
  bindings/frame/binder.cpp
  bindings/vorlet/colors.cpp
  bindings/vorlet/spans.cpp
  bindings/vorlet/rendering.cpp
)
target_include_directories(vorlet_lib PUBLIC ${VORLET_ROOT}/bindings
  $<TARGET_PROPERTY:vorlet_core_objects,INTERFACE_INCLUDE_DIRECTORIES>)
# Python's symbols stay undefined, resolved from the interpreter as for any extension module.
target_link_libraries(vorlet_lib PRIVATE vorlet_core_objects Python::Module)
set(lib_map ${CMAKE_CURRENT_LIST_DIR}/libvorlet_core.map)
# What leaves the library is the vorlet namespace and nothing else: not FreeType, not the
# standard library's template instances. -Bsymbolic binds the library's own calls inside it.
target_compile_options(vorlet_lib PRIVATE -fno-semantic-interposition)
target_link_options(vorlet_lib PRIVATE -Wl,--exclude-libs,ALL -Wl,-Bsymbolic
                    -Wl,--version-script=${lib_map})
set_target_properties(vorlet_lib PROPERTIES
  OUTPUT_NAME vorlet_core
  CXX_VISIBILITY_PRESET default
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${VORLET_LIBS_DIR}
  LINK_DEPENDS ${lib_map}
)
install(TARGETS vorlet_lib LIBRARY DESTINATION ${VORLET_LIBS_DIR})

# An extension module `name` made of `sources` on top of libvorlet_core.so, installed at the wheel
# root; it exports only PyInit_<name>.
function(vorlet_add_module name)
  python_add_library(${name} MODULE WITH_SOABI ${ARGN})
  target_link_libraries(${name} PRIVATE vorlet_lib)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  configure_file(${VORLET_ROOT}/cmake/module.map.in ${map} @ONLY)
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--version-script=${map})
  set_target_properties(${name} PROPERTIES
    LINK_DEPENDS ${map}
    # The same relative RPATH in the build tree and once installed.
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN/${VORLET_LIBS_DIR}"
  )
  install(TARGETS ${name} LIBRARY DESTINATION .)
endfunction()
