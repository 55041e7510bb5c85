# QUARDEN against giflib on a 4096 × 4096 picture, half smooth, half noise.
if(TARGET QUARDEN)
  kel_benchmark(gif_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/gif_bench.cpp
    LINKS gifcodec gif doscalls mmio)
  if(TARGET gif_bench)
    target_compile_definitions(gif_bench PRIVATE QUARDEN_PATH="$<TARGET_FILE:QUARDEN>")
    add_dependencies(gif_bench QUARDEN)
  endif()
endif()
