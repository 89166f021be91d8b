# Provides the interface target vivor_glew.
add_library(vivor_glew INTERFACE)
if(MINGW)
  # Debian has no GLEW for MinGW: link an import library for glew32.dll made by
  # dlltool from the definitions of the GLEW symbols the module uses.
  include(${CMAKE_CURRENT_LIST_DIR}/MingwGlew.cmake OPTIONAL RESULT_VARIABLE _mingw_glew)
  if(NOT _mingw_glew)
    message(FATAL_ERROR "cmake/MingwGlew.cmake is missing")
  endif()
else()
  find_package(GLEW REQUIRED)
  find_package(OpenGL REQUIRED)
  target_link_libraries(vivor_glew INTERFACE GLEW::GLEW OpenGL::GL)
  if(UNIX AND NOT APPLE)
    find_library(VIVOR_EGL_LIBRARY EGL REQUIRED)
    target_link_libraries(vivor_glew INTERFACE ${VIVOR_EGL_LIBRARY} dl)
  endif()
endif()
