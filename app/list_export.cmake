# Listings of a scan for scripts and timelines (nalo --list, File > Export list...).
target_sources(nalo_core_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/directory_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_export.cpp)
target_sources(nalo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/extract_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_export_action.cpp)
# nalo --extract: read by the one parser, run through the save's copy job.
target_sources(nalo_command_line PRIVATE ${CMAKE_CURRENT_LIST_DIR}/extract_command_line.cpp)
