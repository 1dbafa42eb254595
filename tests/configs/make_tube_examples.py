#!/usr/bin/env python3
"""Writes the Ri-ZE 1.x and Morvane example files of examples/rize1/ and
examples/morvane/, signed with KEY.

    make_tube_examples.py KEY

The tables and the signing are those of make_rize2_examples.py (Python's
json module and zlib, independently of the program); only the registers,
the commands, the tables each kind has and the Morvane's energy unit
(joules, not hundredths of a joule) differ.
"""
import os
import sys

from make_rize2_examples import energy_table, ftime_table, signed

RIZE1_SETTINGS = [
    ("SERIAL", 15001),
    ("DATE_CODE", (2019 - 2000) * 256 + 22),  # week 22 of 2019
    ("HW_REV", 2 * 256 + 2),                  # B.02
    ("PRODUCT_ID", 1),
    ("STORE_CAPACITY", 6600),                 # uF
    ("FS_VOLTAGE", 3000),                     # 300.0 V
    ("VIN_MIN", 9500),                        # mV
    ("VIN_MAX", 31000),
    ("MODE", 0),                              # Fixed ftime
    ("KICK_OFF_TIME", 500),                   # ms
    ("TARGET_VOLT.", 2500),                   # 250.0 V
    ("SIMMER_CURRENT", 100),                  # mA
    ("SIMMER_TIME", 0),
    ("SIM_SUP_DELAY", 100),
    ("MAX_FLASH_TIME", 2000),
    ("TRIGGER_TIME", 10),
    ("RECOVERY_DELAYS", 20 * 256 + 50),       # trigger recharge 20 ms, flash relax 50 ms
    ("FAN_SETTINGS", 1 * 256 + 40),           # temperature and power, 40 %
    ("FAN_FAULT_TH", 500),
    ("OVERTEMP_TH", 70),                      # degC
    ("MIN_ENERGY", 100),                      # 1.00 J
    ("MAX_ENERGY", 9000),                     # 90.00 J
    ("MISS_FLASH_W", 10),
    ("FLASH_HEALTH_TH", 100),
    ("RESET_ON_FAIL", 50),                    # 5.0 s
    ("MODBUS ADD PRESET", 1),
    ("ENERGY_LV_PRESET", 1 * 256 + 7),        # primary 7, alternate 1
    ("FTIME_PRESET", 300),
    ("TRIG_DELAY", 0),
    ("SYNC_SHIFT", 65535),                    # -1 us
    ("SYNC_PULSE_WIDTH", 100),
    ("FLASH_PERIOD", 1000),
    ("IO5_CONF", 1 * 2),                      # input 5 triggers the flash
    ("IO6_CONF", 10 * 2 + 32),                # IO6 is the synchronisation output, TTL
    ("IO7_CONF", 0),
]
RIZE1_LOCKED = {"SERIAL", "DATE_CODE", "HW_REV", "PRODUCT_ID", "STORE_CAPACITY", "FS_VOLTAGE", "VIN_MIN",
                "VIN_MAX", "SIMMER_CURRENT", "SIMMER_TIME", "SIM_SUP_DELAY", "MAX_FLASH_TIME", "MIN_ENERGY",
                "MAX_ENERGY"}
RIZE1_COMMANDS = [
    ("UNLOCK", 1), ("LOCK", 1), ("RESET", 1), ("INIT_DONE", 1), ("CLEAR", 1), ("FLASH", 1),
    ("SAVE_SETTINGS", 1), ("CLR_TUBE_COUNT", 0), ("SAVE_ACCESS", 0), ("SAVE_TABLES", 0),
    ("START_SEQ", 0), ("STOP_SEQ", 0), ("HIGH_SPEED", 1), ("NORMAL_SPEED", 1), ("BOOTLOADER", 1),
    ("APP", 1), ("ERASE_NVPM", 0), ("START_HT", 1), ("STOP_HT", 1), ("CLR_COUNTERS", 0),
    ("SAVE_COUNTERS", 0), ("WDG_TEST", 0), ("STACK_OV", 0), ("STACK_UD", 0), ("ADD_ONE_BYTE", 0),
    ("MISS_ONE_BYTE", 0), ("CORRUPT_CRC", 0), ("NO_ACK", 0), ("CORR_COUNTERS", 0), ("FORCE_READY", 0),
    ("RELEASE_READY", 0), ("HT_RESET", 1), ("HT_INIT_DONE", 1), ("HT_CLEAR", 1), ("HT_FLASH", 0),
    ("HT_CLR_FSH_CNT", 0), ("HT_BOOTLOADER", 1), ("HT_APP", 1), ("HT_ERASE_NVPM", 0), ("HT_WDG_TEST", 0),
    ("HT_STACK_OV", 0), ("HT_STACK UD", 0), ("HT_ADD_ONE_BYTE", 0), ("HT_MISS_ONE_BYTE", 0),
    ("HT_CORRUPT_CRC", 0), ("HT_NO_ACK", 0), ("HT_FORCE_READY", 0), ("HT_RELEASE_READY", 0),
]

MORVANE_SETTINGS = [
    ("SERIAL", 40012),
    ("DATE_CODE", (2026 - 2000) * 256 + 3),   # week 3 of 2026
    ("HW_REV", 1 * 256 + 0),                  # A.00
    ("PRODUCT_ID", 3),
    ("STORE_CAPACITY", 6600),                 # uF
    ("POWER_LIMITS", 150 * 256 + 70),         # 150 W, overtemp at 70 degC
    ("MODE", 144),                            # Ftime, boost on (simmer bits as the setter writes them)
    ("MODBUS ADD PRESET", 1),
    ("TARGET_VOLT.", 2500),                   # 250.0 V
    ("FTIME_PRESET", 300),
    ("IGBT_DELAY", 2),
    ("MAX_FLASH_TIME", 2000),
    ("TRIGGER_SETTINGS", 0 * 256 + 10),       # no delay, 10 us width
    ("RECOVERY_DELAYS", 50 * 256 + 20),
    ("FLASH_CURRENT", 25),                    # A
    ("GLITCH_FILTER", 10),
    ("ENERGY_PASS_CRIT", 20 * 256 + 2),       # 2 J or 20 %
    ("MAX_ENERGY", 90),                       # J
    ("MISS_FLASH_W", 10),
    ("FLASH_HEALTH_TH", 100),
    ("RESET_ON_FAIL", 50),                    # 5.0 s
    ("FLASH_PERIOD", 1000),
    ("BURST_SETTINGS", 3 * 256 + 50),
]
MORVANE_LOCKED = {"SERIAL", "DATE_CODE", "HW_REV", "PRODUCT_ID", "STORE_CAPACITY", "POWER_LIMITS",
                  "MAX_FLASH_TIME", "MAX_ENERGY"}
MORVANE_COMMANDS = [
    ("UNLOCK", 1), ("LOCK", 1), ("RESET", 1), ("INIT_DONE", 1), ("CLEAR", 1), ("FLASH", 1),
    ("SAVE_SETTINGS", 1), ("CLR_TUBE_COUNT", 0), ("SAVE_ACCESS", 0), ("SAVE_TABLES", 0),
    ("START_SEQ", 0), ("STOP_SEQ", 0), ("HIGH_SPEED", 1), ("NORMAL_SPEED", 1), ("BOOTLOADER", 1),
    ("APP", 1), ("ERASE_NVPM", 0), ("CLR_COUNTERS", 0), ("SAVE_COUNTERS", 0), ("WDG_TEST", 0),
    ("STACK_OV", 0), ("STACK_UD", 0), ("ADD_ONE_BYTE", 0), ("MISS_ONE_BYTE", 0), ("CORRUPT_CRC", 0),
    ("NO_ACK", 0), ("CORR_COUNTERS", 0), ("FORCE_READY", 0), ("RELEASE_READY", 0),
]


def access(settings, locked, commands, tables):
    rights = {f"{name}_ACCESS": 0 if name in locked else 1 for name, _ in settings}
    rights.update({f"{name}_ACCESS": right for name, right in commands})
    rights.update({f"{table}_ACCESS": 0 for table in tables})
    return rights


def main():
    key = sys.argv[1]
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
    kinds = {
        "rize1": ("Ri-ZE", [
            ("Settings", dict(RIZE1_SETTINGS)),
            ("Access", access(RIZE1_SETTINGS, RIZE1_LOCKED, RIZE1_COMMANDS, ["FTIME_TABLE", "ENERGY_TABLE"])),
            ("ET", energy_table()),
            ("FT", ftime_table()),
        ]),
        "morvane": ("Morvane", [
            ("Settings", dict(MORVANE_SETTINGS)),
            ("Access", access(MORVANE_SETTINGS, MORVANE_LOCKED, MORVANE_COMMANDS, ["FTIME_TABLE", "ENERGY_TABLE"])),
            ("ET", energy_table(per_joule=1)),                # joules, as its FLASH_ENERGY
        ]),
    }
    for folder, (device, files) in kinds.items():
        path = os.path.join(root, folder)
        os.makedirs(path, exist_ok=True)
        for kind, obj in files:
            with open(os.path.join(path, f"{device} {kind} - example.json"), "w", encoding="ascii") as f:
                f.write(signed(obj, key))


if __name__ == "__main__":
    main()
