# The installer's benchmark is a script over the built program:
#   ninja -C build install_benchmark   (or bench/install_copy.sh build)
add_custom_target(install_benchmark
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install_copy.sh ${CMAKE_BINARY_DIR}
  DEPENDS installer
  USES_TERMINAL)
