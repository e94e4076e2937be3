# The host's modules, named once for the normal build (host/CMakeLists.txt)
# and the fuzzing build (fuzz/CMakeLists.txt), relative to host/.
set(ZEMB_HOST_MODULES
  runstate.cpp
  cmdline.cpp
  hostlog.cpp
  link.cpp
  port.cpp
  relay.cpp
  watch.cpp
  telnet.cpp
)
