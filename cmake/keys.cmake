# The factory access key and the settings-file checksum key are build
# settings. Give them on the command line (-DFLASH_FACTORY_KEY=...,
# -DFLASH_PRIVATE_KEY=...) or in a file kept outside the repository
# (-DFLASH_KEYS_FILE=/path/keys.cmake that sets both variables).
# Without them the build uses development values and says so.
set(FLASH_KEYS_FILE "" CACHE FILEPATH "CMake file that sets FLASH_FACTORY_KEY and FLASH_PRIVATE_KEY")
if(FLASH_KEYS_FILE)
  include(${FLASH_KEYS_FILE})
endif()

set(_flash_dev_factory_key 0x5A3C)
set(_flash_dev_private_key "DEVKY")
set(FLASH_FACTORY_KEY "${_flash_dev_factory_key}" CACHE STRING "16-bit factory access key")
set(FLASH_PRIVATE_KEY "${_flash_dev_private_key}" CACHE STRING "Five ASCII letters keying settings-file checksums")

if(NOT FLASH_PRIVATE_KEY MATCHES "^[A-Za-z][A-Za-z][A-Za-z][A-Za-z][A-Za-z]$")
  message(FATAL_ERROR "FLASH_PRIVATE_KEY must be five ASCII letters")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/factory_key_check.cmake)
flash_check_factory_key("${FLASH_FACTORY_KEY}")

set(FLASH_KEYS_ARE_DEVELOPMENT OFF)
if(FLASH_FACTORY_KEY STREQUAL _flash_dev_factory_key OR FLASH_PRIVATE_KEY STREQUAL _flash_dev_private_key)
  set(FLASH_KEYS_ARE_DEVELOPMENT ON)
  message(WARNING "Building with DEVELOPMENT keys: not for delivery to customers. "
                  "Set FLASH_FACTORY_KEY and FLASH_PRIVATE_KEY (or FLASH_KEYS_FILE) for a release build.")
endif()

if(FLASH_KEYS_ARE_DEVELOPMENT)
  set(FLASH_KEYS_DEV_CXX true)
else()
  set(FLASH_KEYS_DEV_CXX false)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_keys.h.in ${CMAKE_BINARY_DIR}/generated/build_keys.h @ONLY)
add_library(flash_keys INTERFACE)
target_include_directories(flash_keys INTERFACE ${CMAKE_BINARY_DIR}/generated)
