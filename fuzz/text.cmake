# The text engines' fuzz targets: profile engine, control file, macro
# expansion, CONFIG.SYS editor. Their corpora are corpus/text_*/.

# Under libFuzzer the engines are built once more with coverage
# instrumentation, so that the fuzzers see into them; the tests keep the
# plain libraries.
function(text_fuzz_library lib)
  if(NOT FUZZ)
    set(${lib}_FOR_FUZZ ${lib} PARENT_SCOPE)
    return()
  endif()
  fuzz_sources_of(sources ${lib})
  add_library(${lib}_fuzz STATIC ${sources})
  kel_fuzz_coverage(${lib}_fuzz)
  target_include_directories(${lib}_fuzz PUBLIC $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(${lib}_fuzz PUBLIC os2headers doscalls ${ARGN})
  set(${lib}_FOR_FUZZ ${lib}_fuzz PARENT_SCOPE)
endfunction()
text_fuzz_library(kelprofile)
text_fuzz_library(kelconfigsys)
text_fuzz_library(kelmacros ${kelprofile_FOR_FUZZ})

set(text_profile_links ${kelprofile_FOR_FUZZ} doscalls)
set(text_control_links ${kelprofile_FOR_FUZZ} doscalls)
set(text_configsys_links ${kelconfigsys_FOR_FUZZ})
set(text_macros_links ${kelmacros_FOR_FUZZ} ${kelprofile_FOR_FUZZ} doscalls)
foreach(target profile configsys control macros)
  kel_fuzz(text_${target}_fuzz LABEL text CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/text_${target}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_${target}_fuzz.cpp LINKS ${text_${target}_links})
  target_include_directories(text_${target}_fuzz PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endforeach()
