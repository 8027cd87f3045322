# The engine's sources, picked up by folder (adding a class needs no edit):
# the one list shared by the main build and the fuzz build. Set
# VISTALOOM_ROOT to the source tree before including.
file(GLOB_RECURSE VISTALOOM_ENGINE_SOURCES CONFIGURE_DEPENDS
  ${VISTALOOM_ROOT}/src/platform/*.cpp
  ${VISTALOOM_ROOT}/src/image/*.cpp
  ${VISTALOOM_ROOT}/src/project/*.cpp
  ${VISTALOOM_ROOT}/src/stitch/*.cpp
  ${VISTALOOM_ROOT}/src/imageops/*.cpp)
