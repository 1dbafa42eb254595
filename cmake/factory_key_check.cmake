# The factory access key must be a 16-bit value that cannot be mistaken for
# another coil write: 0x0000 makes UNLOCK the same frame as LOCK (coil off),
# 0xFF00 the same as a coil switched on, and feedback lines could then not
# tell the key from an ordinary write to hide it.
function(flash_check_factory_key key)
  math(EXPR _value "${key}")
  if(_value LESS 0 OR _value GREATER 65535)
    message(FATAL_ERROR "FLASH_FACTORY_KEY must be a 16-bit value")
  endif()
  if(_value EQUAL 0 OR _value EQUAL 65280)
    message(FATAL_ERROR "FLASH_FACTORY_KEY must not be 0x0000 or 0xFF00: UNLOCK would send the same "
                        "frame as LOCK or as a coil switched on. Choose another 16-bit value.")
  endif()
endfunction()
