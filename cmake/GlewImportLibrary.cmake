# Script mode (cmake -P): writes glew32.def with the GLEW symbols that the objects
# listed in OBJECTS import, then makes the import library IMPLIB with dlltool.
#   -DNM=<nm> -DDLLTOOL=<dlltool> -DOBJECTS=<file, one object per line>
#   -DDEF=<glew32.def> -DIMPLIB=<libglew32.dll.a>
#
# With GLEW_STATIC undefined, glew.h declares every GLEW name __declspec(dllimport),
# so each use leaves an undefined __imp_<name> in the object. Names beginning with
# two underscores (__glew* entry-point pointers, __GLEW_* extension flags) and
# glewExperimental are variables and become DATA entries; the other glew* names
# (glewInit, glewIsSupported, ...) are functions. The same holds for wglew.h.

foreach(var NM DLLTOOL OBJECTS DEF IMPLIB)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "GlewImportLibrary.cmake: -D${var}=... is required")
  endif()
endforeach()

file(STRINGS ${OBJECTS} objects)
if(NOT objects)
  message(FATAL_ERROR "GlewImportLibrary.cmake: no object files listed in ${OBJECTS}")
endif()

execute_process(
  COMMAND ${NM} --undefined-only --format=posix ${objects}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "GlewImportLibrary.cmake: ${NM} failed: ${errors}")
endif()

string(REGEX MATCHALL "__imp_[A-Za-z0-9_]+" imports "${listing}")
set(names)
foreach(import IN LISTS imports)
  string(REGEX REPLACE "^__imp_" "" name ${import})
  if(name MATCHES "^(__glew|__GLEW_|__wglew|__WGLEW_|glew[A-Z]|wglew[A-Z])")
    list(APPEND names ${name})
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
if(NOT names)
  message(FATAL_ERROR "GlewImportLibrary.cmake: the objects import no GLEW symbol")
endif()

set(text "; GLEW symbols imported by the plugin module (generated at build time)\n")
string(APPEND text "LIBRARY glew32.dll\nEXPORTS\n")
foreach(name IN LISTS names)
  if(name MATCHES "^__" OR name STREQUAL "glewExperimental")
    string(APPEND text "    ${name} DATA\n")
  else()
    string(APPEND text "    ${name}\n")
  endif()
endforeach()
file(WRITE ${DEF} "${text}")

file(REMOVE ${IMPLIB})
execute_process(
  COMMAND ${DLLTOOL} --input-def ${DEF} --dllname glew32.dll --output-lib ${IMPLIB}
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT EXISTS ${IMPLIB})
  message(FATAL_ERROR "GlewImportLibrary.cmake: ${DLLTOOL} failed: ${errors}")
endif()
list(LENGTH names count)
message(STATUS "glew32.def: ${count} GLEW symbols")
