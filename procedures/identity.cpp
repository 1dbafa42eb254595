/*
 * Works out ISO week date codes from the local calendar and reads the device's identity values,
 * turning read errors into logged empty results instead of exceptions. date_code_of does the week
 * arithmetic, and today_date_code feeds it today's local date.
 */
#include "procedures/identity.h"

#include <ctime>

#include "core/errors.h"
#include "logging/logging.h"

namespace procedures {

DateCode date_code_of(std::chrono::year_month_day day) {
    using namespace std::chrono;
    const sys_days d{day};
    // The ISO week is the week of its Thursday, counted in the Thursday's year.
    const sys_days thursday = d + days{4 - static_cast<int>(weekday{d}.iso_encoding())};
    const sys_days first_of_year{year_month_day{thursday}.year() / January / 1};
    const int week = static_cast<int>((thursday - first_of_year).count() / 7) + 1;
    return {static_cast<int>(day.year()), week};
}

std::chrono::year_month_day today() {
    using namespace std::chrono;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return year{local.tm_year + 1900} / month(static_cast<unsigned>(local.tm_mon + 1)) /
           day(static_cast<unsigned>(local.tm_mday));
}

DateCode today_date_code() { return date_code_of(today()); }

std::string preset_address_problem(long address) {
    // Both bounds are inclusive: 247 passes, while 248 gives "Modbus preset address 248 is not
    // between 1 and 247: settings not written".
    if (address >= lowest_slave_address && address <= highest_slave_address) return {};
    return "Modbus preset address " + std::to_string(address) + " is not between " +
           std::to_string(lowest_slave_address) + " and " + std::to_string(highest_slave_address) +
           ": settings not written";
}

std::optional<long> existing_serial(devices::Device& device) {
    try {
        return static_cast<long>(device.get_serial());
    } catch (const core::IoError& e) {
        logging::error(std::string("Failed to read the device serial number: ") + e.what());
        return std::nullopt;
    }
}

std::optional<DateCode> existing_date_code(devices::Device& device, DateCode today) {
    std::pair<int, int> date;
    try {
        date = device.get_date();
    } catch (const core::IoError& e) {
        logging::error(std::string("Failed to read the device datecode: ") + e.what());
        return std::nullopt;
    }
    const auto [year, week] = date;
    // A corrupt value still gives a result, unlike a failed read, which gives none.
    if (!(year > 2020 && year < 2100) || !(week > 0 && week < 54)) {
        logging::error("Existing date-code is corrupted");
        return today;
    }
    return DateCode{year, week};
}

std::optional<long> existing_modbus_address(devices::Device& device) {
    try {
        return static_cast<long>(device.get_modbus_address());
    } catch (const core::IoError& e) {
        logging::info(std::string("Failed to read the device modbus address: ") + e.what());
        return std::nullopt;
    }
}

}  // namespace procedures
