# GLEW for the MinGW-w64 cross-build, included by Glew.cmake: GLEW 2.2 built as a
# static library for Windows from Debian's glew source package and linked into the
# module, so VivorERA.dll needs no glew32.dll beside the host.
#
# scripts/glew-mingw.sh fetches the source (apt-get source, from the archive this
# machine installs from) and compiles it with the MinGW-w64 compiler into
# <build>/glew-mingw at configure time; a finished build there is reused.
# VIVOR_GLEW_MINGW_ROOT points at another such folder (include/GL, lib/libglew32.a).

set(VIVOR_GLEW_MINGW_ROOT "${CMAKE_BINARY_DIR}/glew-mingw" CACHE PATH
  "Folder with the MinGW build of GLEW (include/GL/glew.h, lib/libglew32.a)")

set(_vivor_glew_library ${VIVOR_GLEW_MINGW_ROOT}/lib/libglew32.a)
execute_process(
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/glew-mingw.sh ${VIVOR_GLEW_MINGW_ROOT}
  RESULT_VARIABLE _vivor_glew_result)
if(NOT _vivor_glew_result EQUAL 0 OR NOT EXISTS ${_vivor_glew_library})
  message(FATAL_ERROR "GLEW for MinGW could not be built into ${VIVOR_GLEW_MINGW_ROOT} "
    "(scripts/glew-mingw.sh failed; its messages are above)")
endif()
file(READ ${VIVOR_GLEW_MINGW_ROOT}/VERSION _vivor_glew_version)
string(STRIP "${_vivor_glew_version}" _vivor_glew_version)
message(STATUS "GLEW ${_vivor_glew_version} for MinGW: ${_vivor_glew_library}")

add_library(vivor_glew_static STATIC IMPORTED)
set_target_properties(vivor_glew_static PROPERTIES IMPORTED_LOCATION ${_vivor_glew_library})
target_include_directories(vivor_glew SYSTEM INTERFACE ${VIVOR_GLEW_MINGW_ROOT}/include)
target_compile_definitions(vivor_glew INTERFACE GLEW_STATIC GLEW_NO_GLU)
target_link_libraries(vivor_glew INTERFACE vivor_glew_static opengl32)
