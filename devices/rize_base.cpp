// The flash-time table and the programming of the second processor (HT)
// through the first one's bootloader.
#include "devices/rize_base.h"

#include "core/errors.h"
#include "devices/hex_file.h"
#include "logging/logging.h"
#include "trov_modbus/errors.h"

namespace devices {

namespace {

constexpr int ftime_block = 64;
constexpr double after_bootloader_delay = 0.5;
constexpr double ht_start_delay = 2.0;
constexpr double ht_check_delay = 1.0;
constexpr int ht_checks = 3;
// A BT bootloader of this revision cannot report HT's identity.
constexpr const char* blind_bt_bootloader = "0.03";

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

void RiZEBase::write_ftime_table(const std::vector<long>& table) {
    if (table.size() != static_cast<std::size_t>(ftime_size)) throw core::ValueError("table length error");
    // All of it before the first block: a value the link would refuse in a
    // later block must not leave the table half written.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i] < 0 || table[i] > 0xFFFF)
            throw core::ValueError("data[" + std::to_string(i) + "] = " + std::to_string(table[i]) +
                                   " thatis not in range(0, 65536)");
    for (int start = 0; start < ftime_size; start += ftime_block)
        write_registers(ftime_base_addr + start,
                        std::vector<long>(table.begin() + start, table.begin() + start + ftime_block));
}

void RiZEBase::ht_program(const std::vector<std::string>& hex_lines, const std::string& speed,
                          const ProgressFn& progress) {
    check_speed(speed);
    // Entering the bootloader and erasing HT for a file that cannot be sent
    // whole would leave HT without a program.
    validate_firmware(hex_lines);
    logging::info("Invoke bootloader");
    invoke_bootloader();
    sleep(after_bootloader_delay);
    logging::info("Start HT side");
    execute_cmd("START_HT");
    sleep(ht_start_delay);
    bring_ht_to_bootloader();
    erase_and_transfer(hex_lines, speed, "HT_ERASE_NVPM", kind().firmware.ht_record_register.value(), progress);
}

void RiZEBase::bring_ht_to_bootloader() {
    const std::string bt_rev = get_str("BT_SW_ID");
    if (contains(bt_rev, blind_bt_bootloader)) {
        logging::info("BT is running: " + bt_rev + " that is not able to read HT side bootloader revision");
        logging::info("Skip HT bootloader running verification");
        logging::info("Invoke HT bootloader");
        execute_cmd("HT_BOOTLOADER");
        sleep(ht_check_delay);
        return;
    }
    for (int check = 1; check <= ht_checks; ++check) {
        if (check > 1) sleep(ht_check_delay);
        const std::string ht_rev = get_str("HT_SW_ID");
        if (contains(ht_rev, "Boot")) {
            logging::info("HT is running: " + ht_rev);
            return;
        }
        logging::error("HT is running: " + ht_rev);
        logging::info("Invoke HT bootloader");
        execute_cmd("HT_BOOTLOADER");
    }
    throw trov_modbus::ModbusError("HT does not turn to bootloader");
}

void RiZEBase::ht_write(const std::vector<std::string>& hex_lines) {
    logging::info("Programming....");
    write_lines(hex_lines, kind().firmware.ht_record_register.value());
    logging::info("Prog DONE");
}

}  // namespace devices
