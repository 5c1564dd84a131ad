# Listings of a scan for scripts and timelines (nalo --list, File > Export list...), and
# where the installed program finds its data.
target_sources(nalo_core_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/directory_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_export.cpp)
file(RELATIVE_PATH NALO_DATA_DIR_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR} ${NALO_DATA_DIR})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/install_paths.cpp PROPERTIES COMPILE_DEFINITIONS
  "NALO_DATA_DIR=\"${NALO_DATA_DIR}\";NALO_DATA_DIR_FROM_PROGRAM=\"${NALO_DATA_DIR_FROM_PROGRAM}\"")
target_sources(nalo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/list_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_export_action.cpp)
