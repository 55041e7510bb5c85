# The text engines on big texts: a 1 MiB profile, a 64 KiB CONFIG.SYS.
kel_benchmark(text_engines_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_engines_bench.cpp
  LINKS kelprofile kelconfigsys)
