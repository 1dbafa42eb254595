// The access rights editor without its window: the 256 flags of a device's
// access-rights bitmap, the boxes that show them (one per read-write
// register, the two table rights, one per command), their transfer to and
// from the device, and the access rights file in the editor layout.
//
//   procedures::AccessRights rights(device);
//   rights.read(device);                 // the bitmap into the flags
//   rights.set_flag(*box.bit, true);     // a ticked box
//   rights.write(device);                // no UNLOCK, no LOCK: the caller's affair
//   rights.save_file(path);              // "<name>_ACCESS": true / false
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "configs/json_text.h"
#include "devices/device.h"
#include "procedures/outcome.h"

namespace procedures {

// One check box of the editor.
struct AccessBox {
    std::string label;   // the register's or command's label, "ftime table", "Energy table"
    std::string member;  // the file member, "<name>_ACCESS"
    // The flag the box shows. None for a command without a right bit (its
    // coil lies beyond the command rights): the box is shown disabled and
    // bound to nothing, and its file member is written false and not read.
    std::optional<int> bit;
};

// Whether the kind keeps a current table, whose right shares the flash-time
// table's bit; its files then also carry CURRENT_TABLE_ACCESS.
bool has_current_table(const devices::Device& device);

class AccessRights {
public:
    explicit AccessRights(const devices::Device& device);

    // Every read-write register in map order, then "ftime table" and
    // "Energy table".
    const std::vector<AccessBox>& register_boxes() const { return register_boxes_; }
    // Every command of the map, whatever its access class, in map order.
    // Commands on one coil (UNLOCK and LOCK) share one flag.
    const std::vector<AccessBox>& command_boxes() const { return command_boxes_; }

    // Flag n is bit n mod 16 of word n div 16; all clear at start.
    bool flag(int bit) const;
    void set_flag(int bit, bool on);
    const std::vector<std::uint16_t>& bitmap() const { return bitmap_; }

    // Reads the bitmap in one request into the flags. On an input/output
    // error logs "Modbus read registers failed: {exc}" and keeps the flags.
    Outcome read(devices::Device& device);
    // Writes the flags in one request. On an input/output error logs
    // "Modbus write registers failed: {exc}".
    Outcome write(devices::Device& device) const;
    // SAVE_ACCESS; any failure logs "Save access operation failed: {exc}".
    Outcome save(devices::Device& device) const;

    // The file object: "<register>_ACCESS" for every read-write register,
    // "<command>_ACCESS" for every command, FTIME_TABLE_ACCESS (followed by
    // CURRENT_TABLE_ACCESS on a kind with a current table) and
    // ENERGY_TABLE_ACCESS, each true or false.
    configs::Json to_file() const;
    // Sets the flags from a file object. Each register and command member
    // that is missing, or holds anything but true, false, 0 or 1, logs
    // "Set Access registers failed: '{member}'..." and leaves its flag as it
    // was. The table flags follow as one step: the flash-time (or current)
    // table flag first, then the energy table flag, the first failure
    // leaving both remaining flags unchanged. Returns the number of lines
    // logged.
    int load_file(const configs::Json& file);

    // The editor layout, no CHECKSUM. A failed write logs
    // "Save to file failed: {exc}" and leaves any earlier file whole.
    Outcome save_file(const std::string& path) const;
    // Reads and parses the file (no name or checksum test), then load_file.
    // A file that cannot be read, is not JSON, holds no object or was made
    // for another device kind (file_fit.h) logs "Load from file failed:
    // {exc}" and changes no flag.
    Outcome load_from(const std::string& path);

private:
    std::vector<AccessBox> register_boxes_;
    std::vector<AccessBox> command_boxes_;
    std::vector<std::uint16_t> bitmap_;
    const devices::DeviceKind* kind_;
    long base_addr_;
    int ftime_bit_;
    int energy_bit_;
    bool current_table_;
};

}  // namespace procedures
