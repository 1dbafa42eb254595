#!/bin/sh
# The windows do no device I/O of their own: every register, coil, diagnostic
# or firmware request goes through a procedure of procedures/. Prints the
# lines of the given folder that call the link or the driver directly.
set -u
calls='read_registers|write_registers|read_register|write_register|write_single_coil|execute_cmd'
calls="$calls|write_settings|write_access|write_lines|invoke_bootloader|turn_to_high_speed|back_to_initial_speed"
calls="$calls|read_device_id|get_comm_event_counter|get_comm_event_log|report_server_id|restart_communication"
calls="$calls|force_listen_only|clear_overrun|return_diag_register"
if grep -rnE "(\.|->)($calls)[[:space:]]*\(|(\.|->)(read|write)\([^)]*modbus_addr\(\)" "$1" --include='*.cpp' --include='*.h'; then
    echo "These lines reach the device without a procedure." >&2
    exit 1
fi
exit 0
