// A production recipe: one JSON file that says what every device of a batch
// receives (the configuration that names its kind, the firmware, the
// settings) and the policies of the run (serial numbers, date codes, backup,
// verification). Paths in it are taken from the recipe's own folder.
//
//   {
//     "configuration": "rize2_factory_config",
//     "firmware": {"bt": "fw/VuVO_ZU_2.20.hex", "ht": "fw/ReVA_ZE_2.20.hex"},
//     "settings": "../rize2",
//     "serial_number": {"from": 1200},
//     "date_code": "today",
//     "backup": "backups",
//     "allow_cannot_tell": false,
//     "verify": true
//   }
#pragma once
#include "core/errors.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace production {

// A recipe that cannot be read or says something the run cannot do; what()
// starts with the recipe's path.
class RecipeError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

// Serial numbers the loaders can write.
inline constexpr int lowest_serial = 0;
inline constexpr int highest_serial = 9999;

struct SerialPolicy {
    // none: every device keeps its own number; else numbers are given from
    // this one up, each once, and the run refuses a device past the highest.
    std::optional<int> from;
};

enum class DateCodePolicy { keep, today };

struct Recipe {
    std::filesystem::path file;  // the recipe itself
    std::string configuration;   // a configuration's module name
    // The processor on the bus (BT on a kind with two), and the second one;
    // none: that processor is not programmed.
    std::optional<std::filesystem::path> firmware;
    std::optional<std::filesystem::path> second_firmware;
    // One folder ("Write all"), or single files each written on its own.
    std::vector<std::filesystem::path> settings;
    bool settings_folder = false;
    SerialPolicy serial;
    DateCodePolicy date_code = DateCodePolicy::keep;
    std::optional<std::filesystem::path> backup;  // folder the backups go into; none: no backup
    bool allow_cannot_tell = false;               // go on with a device whose kind cannot be told
    bool verify = true;                           // read back what the settings step wrote
};

// Reads and checks the recipe's own text: known members of the right types,
// a serial start within 0..9999. Its files are checked by check_recipe.
Recipe read_recipe(const std::filesystem::path& file);

}  // namespace production
