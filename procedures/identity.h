// The device's identity in a settings write. Serial number, date code and
// Modbus preset address are never taken from a settings file: they are the
// device's own, or what the in-house options choose.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "devices/device.h"

namespace procedures {

struct DateCode {
    int year = 0;  // e.g. 2024
    int week = 0;  // ISO 8601 week, 1..53
    // The register word: (year - 2000) * 256 + week (week 5 of 2024: 6149).
    long word() const { return (year - 2000L) * 256 + week; }
    bool operator==(const DateCode&) const = default;
};

// The date code of `day`: its ISO 8601 week number with its calendar year
// (30 December 2024 gives week 1 of 2024, as the devices expect).
DateCode date_code_of(std::chrono::year_month_day day);
// Today in local time.
std::chrono::year_month_day today();
DateCode today_date_code();

// What a settings write forces into the written values. Each chooser is
// called at the moment the settings are written (the device unlocked); an
// empty one means the device's own value, read from it then. A chooser that
// cannot give a value throws, and the settings are not written.
struct IdentityRules {
    std::function<long()> serial;
    std::function<DateCode()> date_code;
    std::function<long()> preset_address;
};

// Modbus slave addresses a device can be given.
constexpr long lowest_slave_address = 1;
constexpr long highest_slave_address = 247;
// Empty for an address a device can be given, else why not.
std::string preset_address_problem(long address);

// What a settings write wrote.
struct WrittenIdentity {
    long serial = 0;
    DateCode date_code;
    long preset_address = 0;
};

// The in-house options' "keep existing" readings.
// The device's serial number; none after logging "Failed to read the device
// serial number: {exc}". Never a stand-in: a number that could not be read
// must not be written back as some other number.
std::optional<long> existing_serial(devices::Device& device);
// The device's date code; none after logging "Failed to read the device
// datecode: {exc}"; `today` after logging "Existing date-code is corrupted"
// when the year is not between 2021 and 2099 or the week not between 1 and 53.
std::optional<DateCode> existing_date_code(devices::Device& device, DateCode today);
// The device's Modbus address; none after logging at info level "Failed to
// read the device modbus address: {exc}".
std::optional<long> existing_modbus_address(devices::Device& device);

}  // namespace procedures
