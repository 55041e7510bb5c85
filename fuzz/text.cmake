# The text engines' fuzz targets: profile engine, control file, macro
# expansion, CONFIG.SYS editor. Their corpora are corpus/text_*/.
if(TARGET kelprofile AND TARGET kelconfigsys AND TARGET kelmacros AND TARGET doscalls)
  foreach(target profile configsys control macros)
    set(links kelprofile doscalls)
    if(target STREQUAL "configsys")
      set(links kelconfigsys)
    elseif(target STREQUAL "macros")
      set(links kelmacros doscalls)
    endif()
    kel_fuzz(text_${target}_fuzz LABEL text CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/text_${target}
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_${target}_fuzz.cpp LINKS ${links})
    target_include_directories(text_${target}_fuzz PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  endforeach()
endif()
