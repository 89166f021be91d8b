# GLEW for the MinGW-w64 cross-build, included by Glew.cmake.
#
# Debian packages no GLEW for MinGW. The module is linked against glew32.dll all the
# same, through an import library made at build time: after the plugin's objects are
# compiled, the GLEW symbols they import (glewInit, glewExperimental, the __glew*
# function pointers, the __GLEW_* flags) are listed in glew32.def, and dlltool turns
# that list into libglew32.dll.a. The list therefore always matches what the code
# uses, and the DLL loads against any 64-bit glew32.dll of GLEW 2.x.
#
# The GLEW headers are the build machine's (Debian's libglew-dev): glew.h and wglew.h
# are copied into a folder of their own, so that no other Linux header reaches the
# Windows compile.

set(VIVOR_GLEW_HEADER_DIR /usr/include/GL CACHE PATH
  "Folder holding the GLEW headers (glew.h, wglew.h) used by the MinGW cross-build")

set(_vivor_glew_dir ${CMAKE_BINARY_DIR}/mingw-glew)
foreach(_header glew.h wglew.h)
  if(NOT EXISTS ${VIVOR_GLEW_HEADER_DIR}/${_header})
    message(FATAL_ERROR "${VIVOR_GLEW_HEADER_DIR}/${_header} not found: install libglew-dev "
      "(scripts/setup.sh) or set VIVOR_GLEW_HEADER_DIR")
  endif()
  configure_file(${VIVOR_GLEW_HEADER_DIR}/${_header} ${_vivor_glew_dir}/include/GL/${_header} COPYONLY)
endforeach()

find_program(VIVOR_MINGW_DLLTOOL NAMES ${CMAKE_DLLTOOL} x86_64-w64-mingw32-dlltool REQUIRED)
find_program(VIVOR_MINGW_NM NAMES ${CMAKE_NM} x86_64-w64-mingw32-nm REQUIRED)

set(_vivor_glew_objects ${_vivor_glew_dir}/objects.txt)
set(_vivor_glew_def ${_vivor_glew_dir}/glew32.def)
set(_vivor_glew_implib ${_vivor_glew_dir}/libglew32.dll.a)
set(_vivor_glew_script ${CMAKE_CURRENT_LIST_DIR}/GlewImportLibrary.cmake)

file(GENERATE OUTPUT ${_vivor_glew_objects}
  CONTENT "$<JOIN:$<TARGET_OBJECTS:vivor_objects>,\n>\n")

add_custom_command(
  OUTPUT ${_vivor_glew_implib} ${_vivor_glew_def}
  COMMAND ${CMAKE_COMMAND}
    -DNM=${VIVOR_MINGW_NM}
    -DDLLTOOL=${VIVOR_MINGW_DLLTOOL}
    -DOBJECTS=${_vivor_glew_objects}
    -DDEF=${_vivor_glew_def}
    -DIMPLIB=${_vivor_glew_implib}
    -P ${_vivor_glew_script}
  DEPENDS $<TARGET_OBJECTS:vivor_objects> ${_vivor_glew_objects} ${_vivor_glew_script}
  COMMENT "Making the glew32.dll import library from the GLEW symbols the module uses"
  VERBATIM)
add_custom_target(vivor_glew_implib DEPENDS ${_vivor_glew_implib})

target_include_directories(vivor_glew SYSTEM INTERFACE ${_vivor_glew_dir}/include)
target_compile_definitions(vivor_glew INTERFACE GLEW_NO_GLU)
target_link_libraries(vivor_glew INTERFACE ${_vivor_glew_implib} opengl32)

# The import library needs the compiled objects and the module needs the import
# library. vivor_objects and VivorERA are defined after this file is included, so
# the two target dependencies are added once the top-level directory is processed.
function(_vivor_glew_implib_order)
  foreach(_target vivor_objects VivorERA)
    if(NOT TARGET ${_target})
      message(FATAL_ERROR "MingwGlew.cmake: target ${_target} is not defined")
    endif()
  endforeach()
  add_dependencies(vivor_glew_implib vivor_objects)
  add_dependencies(VivorERA vivor_glew_implib)
endfunction()
cmake_language(DEFER CALL _vivor_glew_implib_order)
