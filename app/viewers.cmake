# What the viewers and the content search do to file bytes: plain logic over the library.
add_library(nalo_viewer_logic STATIC view_text.cpp file_search.cpp)
target_include_directories(nalo_viewer_logic PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(nalo_viewer_logic PUBLIC tessel)

# The windows that look into found files (attribute viewer, file viewer, content search,
# filter dialog, about box) belong to the application core beside the list.
target_sources(nalo_core PRIVATE
  about_box.cpp
  browser_launch.cpp
  content_search.cpp
  ea_viewer.cpp
  file_viewer.cpp
  filter_dialog.cpp
  os2_image.cpp
  viewer_commands.cpp
  window_texts.cpp)
target_link_libraries(nalo_core PUBLIC nalo_viewer_logic nalo_support_qt)
