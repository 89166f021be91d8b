# vivor_render end to end: the RenderTool*_test programs run the real program on clips
# made with FFmpeg's libraries and its command line, and decode what it writes.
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
                                                  FFMPEG_PATH="${VIVOR_FFMPEG_PROGRAM}")
    add_dependencies(${program} vivor_render)
  endif()
endforeach()
