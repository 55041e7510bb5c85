# QUARDEN against giflib on a 4096 × 4096 picture, half smooth, half noise.
kel_benchmark(gif_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/gif_bench.cpp
  LINKS gifcodec GIF::GIF doscalls mmio)
target_compile_definitions(gif_bench PRIVATE QUARDEN_PATH="$<TARGET_FILE:QUARDEN>")
add_dependencies(gif_bench QUARDEN)

# QUARDEN against giflib on the corpus of files nobody here wrote
# (../shared/gif-corpus beside the repository, or a folder given); run by hand.
kel_benchmark(gif_corpus SOURCES ${CMAKE_CURRENT_LIST_DIR}/gif_corpus.cpp
  ${CMAKE_SOURCE_DIR}/gif/tests/gif_fixture.cpp
  LINKS gifcodec GIF::GIF doscalls mmio)
target_include_directories(gif_corpus PRIVATE ${CMAKE_SOURCE_DIR}/gif/tests)
target_compile_definitions(gif_corpus PRIVATE QUARDEN_PATH="$<TARGET_FILE:QUARDEN>"
  KEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(gif_corpus QUARDEN)
