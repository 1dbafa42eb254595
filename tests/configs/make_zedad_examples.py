#!/usr/bin/env python3
"""Writes the Ze-DAD example files of examples/zedad/ (or of FOLDER),
signed with KEY.

    make_zedad_examples.py KEY [FOLDER]

Signing here uses Python's json module and zlib, independently of the
program, so the tests that verify the examples also cross-check the
program's checksum. `flashsvc sign` gives the same result.
"""
import json
import os
import sys
import zlib

# Read-write registers in map order, with plausible values; identity and
# hardware limits are those the main window expects of a Ze-DAD.
SETTINGS = [
    ("SERIAL", 12345),
    ("DATE_CODE", (2026 - 2000) * 256 + 10),  # week 10 of 2026
    ("HW_REV", 0x0500),                       # E.00
    ("PRODUCT_ID", 4),
    ("STORE_CAPACITY", 6600),                 # uF
    ("VIN_MIN", 9500),                        # mV
    ("VIN_MAX", 31000),
    ("POWER_LIMITS", 60 * 256 + 85),          # 60 W, overtemp at 85 degC
    ("TARGET_VOLT.", 48000),                  # mV
    ("CONTINUOUS_MODE", 0),
    ("TRIGGER_MODE", 0),
    ("FLASH_DELAY", 10),
    ("FTIME[0]", 100), ("FTIME[1]", 200), ("FTIME[2]", 500), ("FTIME[3]", 1000),
    ("LED_CURRENT[0]", 5000), ("LED_CURRENT[1]", 10000), ("LED_CURRENT[2]", 15000), ("LED_CURRENT[3]", 20000),
    ("ALT_FTIME[0]", 50), ("ALT_FTIME[1]", 100), ("ALT_FTIME[2]", 250), ("ALT_FTIME[3]", 500),
    ("ALT_LED_CURRENT[0]", 2500), ("ALT_LED_CURRENT[1]", 5000),
    ("ALT_LED_CURRENT[2]", 7500), ("ALT_LED_CURRENT[3]", 10000),
    ("RESET_ON_FAIL", 50),                    # 5.0 s
    ("ENERGY_MONI", 0),
    ("GLITCH_FILTER", 5),
    ("MODBUS ADD PRESET", 1),
    ("FLASH_PERIOD", 100),
    ("SYNC_DELAY", 0),
    ("SYNC_PULSE_WIDTH", 100),
    ("NEG_OFFSET", 0),
    ("INPUTS_CONF", 0x000F),                  # inputs 1-4 active high, 5 V levels
    ("OUTPUTS_CONF", (1 + 5 * 2) + ((1 + 3 * 2) << 4)),  # output 1 Ready, output 5 Done
    ("ENERGY_HARD_SEL", 0),
    ("ADDR_HARD_SEL0", 0),
    ("ADDR_HARD_SEL1", 0),
    ("TRIGGERS_INPUT_SEL", 1 + (2 << 4) + (3 << 8) + (4 << 12)),  # trigger n on input n
    ("MISC_INPUT_SEL", 5),                    # alternate set on input 5
]

# Identity and hardware limits stay with the factory.
LOCKED_REGISTERS = {"SERIAL", "DATE_CODE", "HW_REV", "PRODUCT_ID", "STORE_CAPACITY",
                    "VIN_MIN", "VIN_MAX", "POWER_LIMITS"}

# Commands in map order, with the right a customer gets.
COMMANDS = [
    ("UNLOCK", 1), ("LOCK", 1), ("RESET", 1), ("INIT_DONE", 1), ("CLEAR", 1), ("FLASH", 1),
    ("SAVE_SETTINGS", 1), ("CLR_TUBE_COUNT", 0), ("SAVE_ACCESS", 0), ("SAVE_TABLES", 0),
    ("START_SEQ", 0), ("STOP_SEQ", 0), ("HIGH_SPEED", 1), ("NORMAL_SPEED", 1), ("BOOTLOADER", 1),
    ("APP", 1), ("ERASE_NVPM", 0), ("CLR_COUNTERS", 0), ("SAVE_COUNTERS", 0), ("WDG_TEST", 0),
    ("STACK_OV", 0), ("STACK_UD", 0), ("ADD_ONE_BYTE", 0), ("MISS_ONE_BYTE", 0), ("CORRUPT_CRC", 0),
    ("NO_ACK", 0), ("CORR_COUNTERS", 0), ("FORCE_READY", 0), ("RELEASE_READY", 0),
]


def settings():
    return dict(SETTINGS)


def access():
    rights = {f"{name}_ACCESS": 0 if name in LOCKED_REGISTERS else 1 for name, _ in SETTINGS}
    rights.update({f"{name}_ACCESS": right for name, right in COMMANDS})
    rights["CURRENT_TABLE_ACCESS"] = 0
    return rights


def current_table():
    table = {}
    for j in range(12):
        table[f"CURRENT_{j}"] = 2000 * (j + 1)            # mA
        table[f"MAX_FREQUENCY_{j}"] = round(1000 / (j + 1))  # Hz
        table[f"MAX_FTIME_{j}"] = int(4000 / (j + 1))      # us
    return table


def signed(obj, key):
    canonical = json.dumps(obj, indent=0)
    obj = dict(obj)
    obj["CHECKSUM"] = zlib.crc32((canonical + key).encode("utf-8"))
    return json.dumps(obj, indent=4)


def main():
    key = sys.argv[1]
    if len(sys.argv) > 2:
        folder = sys.argv[2]
    else:
        folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "zedad")
    for name, obj in (("Ze-DAD Settings - example.json", settings()),
                      ("Ze-DAD Access - example.json", access()),
                      ("Ze-DAD CT - example.json", current_table())):
        with open(os.path.join(folder, name), "w", encoding="ascii") as f:
            f.write(signed(obj, key))


if __name__ == "__main__":
    main()
