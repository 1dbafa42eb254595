# The maintenance tool windows: settings loader, bootloader panel, table
# editors and the functions that open them. A library of their own, linked
# into `gui`; the tools' tests can link it alone.
if(TARGET gui_tools)
  return()
endif()

set(FLASH_TOOLS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tool_windows.h ${CMAKE_CURRENT_LIST_DIR}/tool_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/disabled_widgets.h
  ${CMAKE_CURRENT_LIST_DIR}/table_editor.h ${CMAKE_CURRENT_LIST_DIR}/table_editor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/current_widget.h ${CMAKE_CURRENT_LIST_DIR}/current_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boot_widget_LED.h ${CMAKE_CURRENT_LIST_DIR}/boot_widget_LED.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_loader_widget_LED.h ${CMAKE_CURRENT_LIST_DIR}/settings_loader_widget_LED.cpp)
set(FLASH_TOOLS_DEPS Qt6::Widgets flash_core flash_logging devices procedures dict_auth flash_keys)

add_library(gui_tools STATIC ${FLASH_TOOLS_SOURCES})
target_include_directories(gui_tools PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(gui_tools PUBLIC ${FLASH_TOOLS_DEPS})

# The logger's handlers have an emit() member, which Qt's lower-case
# keywords would clash with; these files use none of them.
target_compile_definitions(gui_tools PUBLIC QT_NO_KEYWORDS)
