# The platform layer's text formats: the MMIO registry and the desktop's
# object records. The source that reads each format is built into its
# target, so that under libFuzzer it carries the coverage instrumentation.
kel_fuzz(mmio_registry_fuzz LABEL platform CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/mmio_registry
  SOURCES mmio_registry_fuzz.cpp ${CMAKE_SOURCE_DIR}/platform/mmio/registry.cpp LINKS doscalls platformshared)
target_include_directories(mmio_registry_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/platform/mmio)
kel_fuzz(pmwp_setup_fuzz LABEL platform CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/pmwp_setup
  SOURCES pmwp_setup_fuzz.cpp ${CMAKE_SOURCE_DIR}/platform/pmwp/records.cpp LINKS doscalls platformshared)
target_include_directories(pmwp_setup_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/platform/pmwp)
