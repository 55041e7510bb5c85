# The window manager: from a key to the updated screen on a dialog the size
# of the main window with two lists of 200 items, and a dialog of 50
# controls loaded and painted.
kel_benchmark(pm_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/pm_dialogs.cpp LINKS pmwin doscalls)
