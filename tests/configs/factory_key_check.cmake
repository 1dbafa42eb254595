# Runs the build's factory-key check on KEY in script mode: the test passes
# or fails as configuring a build with that key would.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/factory_key_check.cmake)
flash_check_factory_key("${KEY}")
message(STATUS "factory key accepted")
