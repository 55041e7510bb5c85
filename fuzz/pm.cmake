# The window manager's input from outside: input scripts (OS2_INPUT) and the
# about box's RCDATA records. The window manager's sources are built in.
fuzz_sources_of(pmwin_sources pmwin)
kel_fuzz(pm_input_script_fuzz LABEL pm CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/pm_input_script
  SOURCES pm_input_script_fuzz.cpp ${pmwin_sources} LINKS doscalls platformshared PkgConfig::NCURSESW)
target_include_directories(pm_input_script_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/platform/pmwin)
kel_fuzz(zvabout_records_fuzz LABEL pm CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/zvabout_records
  SOURCES zvabout_records_fuzz.cpp ${CMAKE_SOURCE_DIR}/platform/zvabout/about.cpp ${pmwin_sources}
  LINKS doscalls platformshared PkgConfig::NCURSESW)
target_include_directories(zvabout_records_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/platform/pmwin)
