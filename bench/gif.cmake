# QUARDEN against giflib on a 4096 × 4096 picture, half smooth, half noise.
if(TARGET QUARDEN)
  kel_benchmark(gif_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/gif_bench.cpp
    LINKS gifcodec gif doscalls mmio)
  if(TARGET gif_bench)
    target_compile_definitions(gif_bench PRIVATE QUARDEN_PATH="$<TARGET_FILE:QUARDEN>")
    add_dependencies(gif_bench QUARDEN)
  endif()
endif()

# QUARDEN against giflib on the corpus of files nobody here wrote
# (../shared/gif-corpus beside the repository, or a folder given); run by hand.
if(TARGET QUARDEN)
  kel_benchmark(gif_corpus SOURCES ${CMAKE_CURRENT_LIST_DIR}/gif_corpus.cpp
    ${CMAKE_SOURCE_DIR}/gif/tests/gif_fixtures.cpp
    LINKS gifcodec gif doscalls mmio)
  if(TARGET gif_corpus)
    target_include_directories(gif_corpus PRIVATE ${CMAKE_SOURCE_DIR}/gif/tests)
    target_compile_definitions(gif_corpus PRIVATE QUARDEN_PATH="$<TARGET_FILE:QUARDEN>"
      KEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    add_dependencies(gif_corpus QUARDEN)
  endif()
endif()
