# Provides the interface target vivor_glew.
add_library(vivor_glew INTERFACE)
if(MINGW)
  # GLEW built from Debian's source package with the MinGW compiler, linked statically.
  include(${CMAKE_CURRENT_LIST_DIR}/MingwGlew.cmake OPTIONAL RESULT_VARIABLE _mingw_glew)
  if(NOT _mingw_glew)
    message(FATAL_ERROR "cmake/MingwGlew.cmake is missing")
  endif()
elseif(VIVOR_GLEW_MACOS_ROOT)
  # The macOS cross-build: GLEW built for this architecture by scripts/glew-macos.sh
  # from Debian's source package, linked statically. GL itself comes from the
  # OpenGL.framework stub that the module rule links.
  add_library(vivor_glew_static STATIC IMPORTED)
  set_target_properties(vivor_glew_static PROPERTIES IMPORTED_LOCATION ${VIVOR_GLEW_MACOS_ROOT}/lib/libGLEW.a)
  target_include_directories(vivor_glew SYSTEM INTERFACE ${VIVOR_GLEW_MACOS_ROOT}/include)
  target_compile_definitions(vivor_glew INTERFACE GLEW_STATIC GLEW_NO_GLU)
  target_link_libraries(vivor_glew INTERFACE vivor_glew_static)
else()
  find_package(GLEW REQUIRED)
  find_package(OpenGL REQUIRED)
  target_link_libraries(vivor_glew INTERFACE GLEW::GLEW OpenGL::GL)
  if(UNIX AND NOT APPLE)
    find_library(VIVOR_EGL_LIBRARY EGL REQUIRED)
    target_link_libraries(vivor_glew INTERFACE ${VIVOR_EGL_LIBRARY} dl)
  endif()
endif()
