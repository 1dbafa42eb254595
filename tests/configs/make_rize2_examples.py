#!/usr/bin/env python3
"""Writes the Ri-ZE 2.x example files of examples/rize2/, signed with KEY.

    make_rize2_examples.py KEY

Signing here uses Python's json module and zlib, independently of the
program, so the tests that verify the examples also cross-check the
program's checksum. `flashsvc sign` gives the same result.
"""
import json
import math
import os
import sys
import zlib

# Read-write registers in map order, with plausible values.
SETTINGS = [
    ("SERIAL", 23001),
    ("DATE_CODE", (2026 - 2000) * 256 + 12),  # week 12 of 2026
    ("HW_REV", 4 * 256 + 2),                  # D.02
    ("PRODUCT_ID", 2),
    ("STORE_CAPACITY", 6600),                 # uF
    ("VIN_MIN", 9500),                        # mV
    ("VIN_MAX", 31000),
    ("POWER_LIMITS", 150 * 256 + 70),         # 150 W, overtemp at 70 degC
    ("MAX_CURRENT", 300),                     # A
    ("MODE", 144),                            # Ftime, boost on, simmer with relax
    ("HT_START_TIMEOUT", 2000),               # ms
    ("TARGET_VOLT.", 2500),                   # 250.0 V
    ("SIMMER_CURRENT", 100),                  # mA
    ("IGBT_DELAY", 2),
    ("FLASH_CURRENT", 20 * 256 + 25),         # alternate 200 A, primary 250 A
    ("MAX_FLASH_TIME", 2000),
    ("TRIGGER_SETTINGS", 0 * 256 + 10),       # no delay, 10 us width
    ("RECOVERY_DELAYS", 50 * 256 + 20),
    ("FAN_SETTINGS", 1 * 256 + 40),           # temperature and power, 40 %
    ("FAN_FAULT_TH", 500),
    ("GLITCH_FILTER", 10),
    ("ENERGY_PASS_CRIT", 10 * 256 + 20),
    ("MAX_ENERGY", 9000),                     # 90.00 J
    ("MISS_FLASH_W", 10),
    ("FLASH_HEALTH_TH", 100),
    ("RESET_ON_FAIL", 50),                    # 5.0 s
    ("ALT_HOLDING_TIME", 100),
    ("MODBUS ADD PRESET", 1),
    ("ENERGY_LV_PRESET_1", 1 * 256 + 7),
    ("ENERGY_LV_PRESET_2", 3 * 256 + 9),
    ("ENERGY_LV_PRESET_3", 5 * 256 + 11),
    ("ENERGY_LV_PRESET_4", 7 * 256 + 15),
    ("FTIME_PRESET", 300),
    ("FLASH_DELAY", 0),
    ("SYNC_DELAY", 0),
    ("SYNC_PULSE_WIDTH", 100),
    ("FLASH_PERIOD", 1000),
    ("BURST_SETTINGS", 3 * 256 + 50),
    ("NEG_OFFSET", 0),
    ("INPUTS_CONF", 0x000F),                  # inputs 1-4 active high
    ("OUTPUTS_CONF", (1 + 5 * 2) + ((1 + 3 * 2) << 4)),  # output 1 Ready, output 5 Done
    ("ENERGY_HARD_SEL", 0),
    ("ADDR_HARD_SEL0", 0),
    ("ADDR_HARD_SEL1", 0),
    ("TRIGGERS_INPUT_SEL", 1 + (2 << 4) + (3 << 8) + (4 << 12)),  # trigger n on input n
    ("MISC_INPUT_SEL", 5),                    # alternate level on input 5
]

# Identity and hardware limits stay with the factory.
LOCKED_REGISTERS = {"SERIAL", "DATE_CODE", "HW_REV", "PRODUCT_ID", "STORE_CAPACITY", "VIN_MIN", "VIN_MAX",
                    "POWER_LIMITS", "MAX_CURRENT", "SIMMER_CURRENT", "MAX_FLASH_TIME", "MAX_ENERGY"}

# Commands in map order, with the right a customer gets. The seven factory
# commands (coils 64 to 69) have no right bit; their members stay false.
COMMANDS = [
    ("UNLOCK", 1), ("LOCK", 1), ("RESET", 1), ("INIT_DONE", 1), ("CLEAR", 1), ("FLASH", 1),
    ("SAVE_SETTINGS", 1), ("CLR_TUBE_COUNT", 0), ("SAVE_ACCESS", 0), ("SAVE_TABLES", 0),
    ("START_SEQ", 0), ("STOP_SEQ", 0), ("HIGH_SPEED", 1), ("NORMAL_SPEED", 1), ("BOOTLOADER", 1),
    ("APP", 1), ("ERASE_NVPM", 0), ("START_HT", 1), ("STOP_HT", 1), ("CLR_COUNTERS", 0),
    ("SAVE_COUNTERS", 0), ("WDG_TEST", 0), ("STACK_OV", 0), ("STACK_UD", 0), ("ADD_ONE_BYTE", 0),
    ("MISS_ONE_BYTE", 0), ("CORRUPT_CRC", 0), ("NO_ACK", 0), ("CORR_COUNTERS", 0), ("FORCE_READY", 0),
    ("RELEASE_READY", 0), ("LINK_CORRUPT_CRC", 0), ("LINK_ADD_ONE_BYTE", 0), ("LINK_MISS_ONE_BYTE", 0),
    ("LINK_NINE_BITS", 0), ("LINK_OVERFLOW", 0), ("FORCE_FLASH_N", 0), ("RELEASE_FLASH_N", 0),
    ("HT_RESET", 1), ("HT_INIT_DONE", 1), ("HT_CLEAR", 1), ("HT_BOOTLOADER", 1), ("HT_APP", 1),
    ("HT_ERASE_NVPM", 0), ("HT_WDG_TEST", 0), ("HT_STACK_OV", 0), ("HT_STACK_UD", 0),
    ("HT_ADD_ONE_BYTE", 0), ("HT_MISS_ONE_BYTE", 0), ("HT_CORRUPT_CRC", 0), ("HT_NO_ACK", 0),
]

# The bank the tables are timed for: 6600 uF discharged through the tube
# (time constant 3.3 ms), flash times at most 2000 us.
CAPACITANCE = 6600e-6
TAU_US = 3300.0
LONGEST_US = 2000


def ftime_for(volts, joules):
    content = 0.5 * CAPACITANCE * volts * volts
    if joules >= content:
        return LONGEST_US
    return min(LONGEST_US, round(-TAU_US / 2 * math.log(1 - joules / content)))


def settings():
    return dict(SETTINGS)


def access():
    rights = {f"{name}_ACCESS": 0 if name in LOCKED_REGISTERS else 1 for name, _ in SETTINGS}
    rights.update({f"{name}_ACCESS": right for name, right in COMMANDS})
    rights["FTIME_TABLE_ACCESS"] = 0
    rights["ENERGY_TABLE_ACCESS"] = 0
    return rights


def energy_table(per_joule=100):
    """Energies in `per_joule` units: J/100 on the Ri-ZE, J on the Morvane."""
    table = {}
    for j in range(16):
        joules = 5 * (j + 1)
        start = ftime_for(250, joules)
        table[f"ENERGY_{j}"] = per_joule * joules
        table[f"START_FTIME_{j}"] = start             # us
        table[f"MIN_FTIME_{j}"] = round(0.8 * start)
        table[f"MAX_FTIME_{j}"] = min(LONGEST_US, round(1.5 * start))
    return table


def ftime_table():
    table = {}
    for e in range(16):
        for u in range(32):
            volts = 155 + u * (288 - 155) / 31
            table[f"E{e} U{u}"] = ftime_for(volts, 5 * (e + 1))
    return table


def signed(obj, key):
    canonical = json.dumps(obj, indent=0)
    obj = dict(obj)
    obj["CHECKSUM"] = zlib.crc32((canonical + key).encode("utf-8"))
    return json.dumps(obj, indent=4)


def main():
    key = sys.argv[1]
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "rize2")
    os.makedirs(folder, exist_ok=True)
    for name, obj in (("Ri-ZE Settings - example.json", settings()),
                      ("Ri-ZE Access - example.json", access()),
                      ("Ri-ZE ET - example.json", energy_table()),
                      ("Ri-ZE FT - example.json", ftime_table())):
        with open(os.path.join(folder, name), "w", encoding="ascii") as f:
            f.write(signed(obj, key))


if __name__ == "__main__":
    main()
