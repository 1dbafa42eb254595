# flash_add_subfolders(): adds every sub-folder of the current source folder
# that has a CMakeLists.txt, in name order. Each such folder is one area of
# its own (an executable, a group of tests, benchmarks or fuzz targets).
function(flash_add_subfolders)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child IN LISTS _children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endfunction()
