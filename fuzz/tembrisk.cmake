# TEMBRISK's one outside input, the MMBASE value, and the registry paths
# made from it. The source is built into the target, so that under
# libFuzzer it carries the coverage instrumentation.
kel_fuzz(tembrisk_mmbase_fuzz LABEL product CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/tembrisk_mmbase
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tembrisk_mmbase_fuzz.cpp ${CMAKE_SOURCE_DIR}/TEMBRISK/registry_paths.cpp)
target_include_directories(tembrisk_mmbase_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/TEMBRISK)
