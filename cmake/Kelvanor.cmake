# Helpers shared by every component's CMakeLists.txt.

# kel_own_cxx_runtime(TARGET): TARGET carries the parts of the C++ runtime it
# uses, kept to itself. Loading and binding the shared libstdc++ was most of
# a small program's start (1.2 ms of CPU, 2 ms of wall time here). Nothing
# of the runtime crosses a module's edge: the platform's calls and a DLL's
# entries are C, nothing throws, and memory comes from the one malloc. The
# sanitizers' builds keep the shared runtime, whose new and delete they watch.
function(kel_own_cxx_runtime target)
  if(NOT SANITIZE AND NOT FUZZ)
    target_link_options(${target} PRIVATE -static-libstdc++ -Wl,--exclude-libs,libstdc++.a)
  endif()
endfunction()

# kel_trim_cxx_runtime(TARGET): of TARGET's copy of the runtime only the
# sections it reaches are kept: a sixth to a third of a platform library's or
# a program's code goes, and with it some of the pages a start maps. A DLL
# is left whole: QUARDEN's copy would lose 3 KB, and its codec, moved by
# them, took 5 % longer over a large picture.
function(kel_trim_cxx_runtime target)
  if(NOT SANITIZE AND NOT FUZZ)
    target_link_options(${target} PRIVATE -Wl,--gc-sections)
  endif()
endfunction()

# kel_beside_siblings(TARGET): TARGET, in build/bin, looks for the libraries
# it links beside itself only. Each folder of the search costs every start
# about twenty failed lookups (the loader tries its subfolders first), and
# the second folder of the build's search is only for the tests' folder.
function(kel_beside_siblings target)
  set_target_properties(${target} PROPERTIES BUILD_RPATH "\$ORIGIN")
endfunction()

# kel_c_exports_only(TARGET): a shared library whose C++ names stay inside
# it. Nothing of the system calls a library's C++ across its edge; each such
# name exported was one more entry for every lookup of the loader and one
# more symbol to find where the library refers to itself.
function(kel_c_exports_only target)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/c_exports.map)
  target_link_options(${target} PRIVATE -Wl,--version-script=${script})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()

# kel_platform_library(NAME SOURCES... [LINKS...]): a platform library,
# build/bin/lib<NAME>.so, one instance per process.
function(kel_platform_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC os2headers PRIVATE platformshared ${ARG_LINKS})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # A library's calls of its own functions bind inside it when it is linked,
  # not at every start through the whole chain of loaded objects: install's
  # start looks up 74 symbols fewer. The platform's calls are the library's
  # own; no program stands in for them.
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions)
  kel_c_exports_only(${name})
  kel_own_cxx_runtime(${name})
  kel_trim_cxx_runtime(${name})
  kel_beside_siblings(${name})
endfunction()

# kel_module(TARGET FILENAME SOURCES... [LINKS...]): a DLL of the platform, an
# ELF shared object under its platform file name (QUARDEN.DLL).
function(kel_module target filename)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  get_filename_component(base ${filename} NAME_WE)
  get_filename_component(ext ${filename} EXT)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${base} SUFFIX ${ext})
  target_link_libraries(${target} PRIVATE os2headers ${ARG_LINKS})
  # A DLL's own tables (_DLL_Resources, _DLL_Ordinals) bind inside it, never
  # to the program's tables of the same name.
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
  kel_own_cxx_runtime(${target})
  kel_beside_siblings(${target})
endfunction()

# kel_program(NAME SOURCES... [LINKS...]): a program of the platform. Its
# symbols are exported so that the layer finds its resource table.
function(kel_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  target_link_libraries(${name} PRIVATE os2headers ${ARG_LINKS})
  kel_own_cxx_runtime(${name})
  kel_trim_cxx_runtime(${name})
  kel_beside_siblings(${name})
endfunction()

# kel_test(NAME LABEL label SOURCES... [LINKS...]): a GoogleTest program in
# build/tests, its cases registered with CTest under one label.
function(kel_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LINKS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests ENABLE_EXPORTS ON)
  target_link_libraries(${name} PRIVATE os2headers GTest::gtest GTest::gtest_main ${ARG_LINKS})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # The environment reaches the tests (and their listing) through env as
  # the tests' launcher: an ENVIRONMENT property would keep only its first
  # entry on its way through the test discovery.
  if(ARG_ENV)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${ARG_ENV}")
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()

# kel_fuzz(NAME LABEL label CORPUS dir SOURCES... [LINKS...]): a libFuzzer
# target. Built with FUZZ=ON under clang it is a fuzzer; otherwise it is a
# replay program that CTest runs over the corpus as a regression test.
function(kel_fuzz name)
  cmake_parse_arguments(ARG "" "LABEL;CORPUS" "SOURCES;LINKS" ${ARGN})
  if(FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  endif()
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers ENABLE_EXPORTS ON)
  target_link_libraries(${name} PRIVATE os2headers ${ARG_LINKS})
  if(NOT FUZZ)
    add_test(NAME ${name}.replay COMMAND ${name} ${ARG_CORPUS})
    set_tests_properties(${name}.replay PROPERTIES LABELS ${ARG_LABEL})
  endif()
endfunction()

# kel_fuzz_coverage(TARGET): under FUZZ, TARGET carries the coverage
# counters that guide the fuzzers. The programs that link it get the
# fuzzer's runtime without its main, for the counters to bind to; shared
# libraries leave them to the program that loads them.
function(kel_fuzz_coverage target)
  if(NOT FUZZ)
    return()
  endif()
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  target_link_options(${target} INTERFACE
    $<$<NOT:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>>:-fsanitize=fuzzer-no-link>)
endfunction()

# kel_benchmark(NAME SOURCES... [LINKS...]): a Google Benchmark program in
# build/bench; never run by make test.
function(kel_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench ENABLE_EXPORTS ON)
  target_link_libraries(${name} PRIVATE os2headers benchmark::benchmark ${ARG_LINKS})
endfunction()
