# The engine's sources, picked up by folder (adding a class needs no edit):
# the one list shared by the main build and the fuzz build. Set
# VISTALOOM_ROOT to the source tree before including.
file(GLOB_RECURSE VISTALOOM_ENGINE_SOURCES CONFIGURE_DEPENDS
  ${VISTALOOM_ROOT}/src/platform/*.cpp
  ${VISTALOOM_ROOT}/src/image/*.cpp
  ${VISTALOOM_ROOT}/src/project/*.cpp
  ${VISTALOOM_ROOT}/src/stitch/*.cpp
  ${VISTALOOM_ROOT}/src/imageops/*.cpp)
# Hand-written AVX2 bodies live in files of their own, *Avx2.cpp, and only
# those are compiled for AVX2 and FMA (elsewhere they compile to nothing).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(VISTALOOM_AVX2_SOURCES ${VISTALOOM_ENGINE_SOURCES})
  list(FILTER VISTALOOM_AVX2_SOURCES INCLUDE REGEX "Avx2\\.cpp$")
  set_source_files_properties(${VISTALOOM_AVX2_SOURCES} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma")
endif()
