# vivor_render and vivor_live end to end: the RenderTool*_test programs run the real
# render program on clips made with FFmpeg's libraries and its command line, and decode
# what it writes; LiveTool_test runs the live program in a window on a private Xvfb and
# compares its pictures with the render program's.
include(${PROJECT_SOURCE_DIR}/cmake/FFmpeg.cmake)
find_program(VIVOR_FFMPEG_PROGRAM ffmpeg)
if(NOT VIVOR_FFMPEG_PROGRAM)
  set(VIVOR_FFMPEG_PROGRAM ffmpeg) # reported by the tests that need it
endif()
foreach(program RenderTool_test RenderToolOutputs_test RenderToolInputs_test)
  if(TARGET ${program})
    target_sources(${program} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MediaFiles.cpp ${CMAKE_CURRENT_LIST_DIR}/ToolProcess.cpp)
    target_link_libraries(${program} PRIVATE vivor_ffmpeg GTest::gmock)
    target_compile_definitions(${program} PRIVATE VIVOR_RENDER_PATH="$<TARGET_FILE:vivor_render>"
                                                  VIVOR_LIVE_PATH="$<TARGET_FILE:vivor_live>"
                                                  VIVOR_INFO_PATH="$<TARGET_FILE:vivor_info>"
                                                  VIVOR_BUILT_MODULE="$<TARGET_FILE:VivorERA>"
                                                  FFMPEG_PATH="${VIVOR_FFMPEG_PROGRAM}")
    add_dependencies(${program} vivor_render vivor_live vivor_info)
  endif()
endforeach()
if(TARGET LiveTool_test)
  # BeatProbe.so: a module whose picture shows the beat call's values, made of the FFGL
  # layer's entry point and base classes and the probe, nothing of the effect.
  add_library(BeatProbe MODULE ${CMAKE_CURRENT_LIST_DIR}/BeatProbeModule.cpp
    ${PROJECT_SOURCE_DIR}/ffgl/EntryPoint.cpp ${PROJECT_SOURCE_DIR}/ffgl/CFFGLPlugin.cpp
    ${PROJECT_SOURCE_DIR}/ffgl/CFFGLPluginInfo.cpp ${PROJECT_SOURCE_DIR}/ffgl/CFFGLPluginManager.cpp
    ${PROJECT_SOURCE_DIR}/ffgl/ContextRelease.cpp ${PROJECT_SOURCE_DIR}/platform/PlatformLinux.cpp)
  target_include_directories(BeatProbe PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(BeatProbe PRIVATE vivor_glew)
  target_compile_options(BeatProbe PRIVATE ${VIVOR_WARNINGS})
  target_link_options(BeatProbe PRIVATE -Wl,--no-undefined)
  set_target_properties(BeatProbe PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_sources(LiveTool_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MediaFiles.cpp ${CMAKE_CURRENT_LIST_DIR}/ToolProcess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VirtualDisplay.cpp)
  target_link_libraries(LiveTool_test PRIVATE vivor_ffmpeg GTest::gmock)
  target_compile_definitions(LiveTool_test PRIVATE VIVOR_RENDER_PATH="$<TARGET_FILE:vivor_render>"
    VIVOR_LIVE_PATH="$<TARGET_FILE:vivor_live>" FFMPEG_PATH="${VIVOR_FFMPEG_PROGRAM}"
    BEAT_PROBE_PATH="$<TARGET_FILE:BeatProbe>")
  add_dependencies(LiveTool_test vivor_render vivor_live BeatProbe)
endif()
