# The program's version (the project's), for --version texts and packages.
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_version.h.in ${CMAKE_BINARY_DIR}/generated/build_version.h @ONLY)
add_library(flash_version INTERFACE)
target_include_directories(flash_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
