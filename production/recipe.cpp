/*
 * Reads a recipe's JSON and turns it into a Recipe, refusing unknown members, wrong types and
 * combinations the run cannot do. Each refusal throws RecipeError prefixed with the recipe's path.
 * Relative paths are resolved against the recipe's folder. Only the recipe's text is checked here;
 * the files it names are not opened.
 */
#include "production/recipe.h"

#include "configs/json_file.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace production {

namespace {

using configs::Json;
namespace fs = std::filesystem;

// Any member outside this list refuses the recipe, so a misspelt member is reported, not ignored.
constexpr std::array<std::string_view, 8> known_members = {
    "configuration", "firmware", "settings", "serial_number", "date_code", "backup", "allow_cannot_tell", "verify"};

class Reader {
public:
    // base_ is the recipe's folder, against which relative paths are taken.
    explicit Reader(fs::path file) : file_(std::move(file)), base_(file_.parent_path()) {}

    [[noreturn]] void refuse(const std::string& why) const { throw RecipeError(file_.string() + ": " + why); }

    fs::path path(const Json& value, const std::string& member) const {
        // A NUL would end the name the system opens before the name the
        // recipe and the records show.
        if (!value.is_string() || value.get<std::string>().empty() ||
            value.get<std::string>().find('\0') != std::string::npos)
            refuse(member + " must be a path");
        const fs::path p = value.get<std::string>();
        // With the recipe at /r/a.json, "../rize2" becomes /r/../rize2 and is normalised to
        // /rize2; absolute paths are only normalised.
        return (p.is_absolute() ? p : base_ / p).lexically_normal();
    }

    // An absent member takes the default; a present one must be a JSON boolean, so "true" as a
    // string is refused.
    bool flag(const Json& recipe, const std::string& member, bool otherwise) const {
        if (!recipe.contains(member)) return otherwise;
        if (!recipe[member].is_boolean()) refuse(member + " must be true or false");
        return recipe[member].get<bool>();
    }

    // A string names the one firmware file; an object may give bt, ht or both, and bt fills
    // firmware, ht second_firmware.
    void firmware(const Json& value, Recipe& r) const {
        if (value.is_string()) {
            r.firmware = path(value, "firmware");
            return;
        }
        if (!value.is_object()) refuse("firmware must be a HEX file, or {\"bt\": FILE, \"ht\": FILE}");
        for (const auto& [name, v] : value.items())
            if (name != "bt" && name != "ht") refuse("firmware has no member \"" + name + "\" (bt and ht)");
        if (value.contains("bt")) r.firmware = path(value["bt"], "firmware bt");
        if (value.contains("ht")) r.second_firmware = path(value["ht"], "firmware ht");
        // An empty object is refused here rather than reaching the later "writes nothing" check.
        if (!r.firmware && !r.second_firmware) refuse("firmware names no file");
    }

    // A string names a folder, stored as the single entry with settings_folder set; an array lists
    // single files and must not be empty.
    void settings(const Json& value, Recipe& r) const {
        if (value.is_string()) {
            r.settings = {path(value, "settings")};
            r.settings_folder = true;
            return;
        }
        if (!value.is_array() || value.empty()) refuse("settings must be a folder or a list of files");
        for (const Json& f : value) r.settings.push_back(path(f, "each settings file"));
    }

    void serial(const Json& value, Recipe& r) const {
        // "keep" leaves serial.from empty, so each device keeps its number.
        if (value == "keep") return;
        const std::string range = std::to_string(lowest_serial) + " to " + std::to_string(highest_serial);
        // Exactly one member, "from", holding an integer.
        if (!value.is_object() || value.size() != 1 || !value.contains("from") || !value["from"].is_number_integer())
            refuse("serial_number must be \"keep\" or {\"from\": N} with N from " + range);
        // Read as signed, a number past 63 bits would come out negative.
        const Json& from = value["from"];
        // An unsigned value cannot be below 0, so only the upper bound is checked:
        // 18446744073709551615 is refused as above 9999 instead of reading as -1. A signed value
        // is checked both ways: -5 is refused.
        if (from.is_number_unsigned() ? from.get<unsigned long long>() > highest_serial
                                      : from.get<long long>() < lowest_serial || from.get<long long>() > highest_serial)
            refuse("serial_number from " + from.dump() + " is outside " + range);
        // The range check above ensures the value fits in an int.
        r.serial.from = from.get<int>();
    }

    void date_code(const Json& value, Recipe& r) const {
        if (value == "keep") r.date_code = DateCodePolicy::keep;
        else if (value == "today") r.date_code = DateCodePolicy::today;
        else refuse("date_code must be \"keep\" or \"today\"");
    }

private:
    fs::path file_;
    fs::path base_;
};

}  // namespace

// Order matters: the JSON must parse and be an object with known members before any member is
// read, and settings are read before the serial and date-code checks that need them.
Recipe read_recipe(const fs::path& file) {
    const Reader reader(file);
    Json recipe;
    try {
        recipe = configs::read_json_file(file.string());
    } catch (const core::ValueError& e) {
        // Parse errors are rethrown as RecipeError carrying the recipe's path.
        reader.refuse(std::string("not a JSON file: ") + e.what());
    }
    if (!recipe.is_object()) reader.refuse("a recipe is a JSON object");
    for (const auto& [name, value] : recipe.items())
        if (std::find(known_members.begin(), known_members.end(), name) == known_members.end())
            reader.refuse("unknown member \"" + name + "\"");

    Recipe r;
    r.file = file;
    if (!recipe.contains("configuration") || !recipe["configuration"].is_string())
        reader.refuse("configuration must name the configuration of the devices' kind");
    r.configuration = recipe["configuration"].get<std::string>();
    if (recipe.contains("firmware")) reader.firmware(recipe["firmware"], r);
    if (recipe.contains("settings")) reader.settings(recipe["settings"], r);
    // A recipe with neither firmware nor settings is refused.
    if (!r.firmware && !r.second_firmware && r.settings.empty()) reader.refuse("the recipe writes nothing");
    if (recipe.contains("serial_number")) reader.serial(recipe["serial_number"], r);
    if (recipe.contains("date_code")) reader.date_code(recipe["date_code"], r);
    // A serial start or "today" date code needs settings to carry them.
    if (r.settings.empty() && (r.serial.from || r.date_code != DateCodePolicy::keep))
        reader.refuse("serial_number and date_code are written with the settings, and the recipe has none");
    if (recipe.contains("backup")) r.backup = reader.path(recipe["backup"], "backup");
    r.allow_cannot_tell = reader.flag(recipe, "allow_cannot_tell", false);
    // Verification is on unless the recipe sets it false.
    r.verify = reader.flag(recipe, "verify", true);
    return r;
}

}  // namespace production
