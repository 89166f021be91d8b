# Provides the interface target vivor_flatbuffers: the FlatBuffers headers (header-only
# for reading) for the segmentation model reader. Linux builds use Debian's
# libflatbuffers-dev where it is; the Windows and macOS cross-builds take the same
# headers from the build machine through a folder of their own that holds only a link
# to flatbuffers/, so that none of the machine's other headers reach their compilers.
add_library(vivor_flatbuffers INTERFACE)
find_path(VIVOR_FLATBUFFERS_INCLUDE_DIR flatbuffers/flatbuffers.h
  PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
  DOC "Folder holding flatbuffers/flatbuffers.h (Debian: libflatbuffers-dev)")
if(NOT VIVOR_FLATBUFFERS_INCLUDE_DIR)
  message(FATAL_ERROR "The FlatBuffers headers (flatbuffers/flatbuffers.h) are missing: run "
    "`bash scripts/setup.sh` (Debian package libflatbuffers-dev)")
endif()
if(CMAKE_CROSSCOMPILING)
  set(_vivor_flatbuffers_only "${PROJECT_BINARY_DIR}/flatbuffers-include")
  file(MAKE_DIRECTORY "${_vivor_flatbuffers_only}")
  file(CREATE_LINK "${VIVOR_FLATBUFFERS_INCLUDE_DIR}/flatbuffers" "${_vivor_flatbuffers_only}/flatbuffers" SYMBOLIC)
  target_include_directories(vivor_flatbuffers SYSTEM INTERFACE "${_vivor_flatbuffers_only}")
else()
  target_include_directories(vivor_flatbuffers SYSTEM INTERFACE "${VIVOR_FLATBUFFERS_INCLUDE_DIR}")
endif()
