# QUARDEN's fuzz targets: the translated open and reads of any file through
# "MEM ", identification, and SETHEADER + WRITE + CLOSE with any header and
# data. Each replays its corpus in make test.
foreach(target gif_read gif_identify gif_write)
  kel_fuzz(fuzz_${target} LABEL gif CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/${target}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp ${CMAKE_CURRENT_LIST_DIR}/gif_fuzz.h
    LINKS doscalls mmio)
  target_compile_definitions(fuzz_${target} PRIVATE QUARDEN_PATH="$<TARGET_FILE:QUARDEN>")
  add_dependencies(fuzz_${target} QUARDEN)
endforeach()
