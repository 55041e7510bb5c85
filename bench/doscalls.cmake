# Benchmarks of the base services: tree copy against cp -r, opening by path
# against a plain open, reads and writes against the host's calls, the entry
# of every call.
kel_benchmark(doscalls_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/doscalls_files.cpp ${CMAKE_CURRENT_LIST_DIR}/doscalls_copy.cpp
          ${CMAKE_CURRENT_LIST_DIR}/doscalls_entry.cpp
  LINKS doscalls)
