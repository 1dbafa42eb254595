// Every configuration's content, field by field, against a written record
// of it (data/configurations.txt). Moving lists between files must change
// none of it; a change meant to be made updates the record with it.
#include "configs/configurations.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using configs::item;

// Writes one line per item: name, label, column and row, plus a mark only for items enabled on a
// closed port. Sub-items follow, indented two more spaces, to any depth.
void dump_item(std::ostream& out, const item& entry, const std::string& indent) {
    out << indent << entry.name << " | " << entry.label << " | " << entry.column << "," << entry.row
        << (entry.disable_on_closed_com ? "" : " | enabled on closed port") << "\n";
    for (const item& sub : entry.list) dump_item(out, sub, indent + "  ");
}

void dump_items(std::ostream& out, const char* field, const std::vector<item>& list) {
    out << field << ":\n";
    for (const item& entry : list) dump_item(out, entry, "  ");
}

// Brackets around each name keep empty names and spaces visible in the record.
void dump_names(std::ostream& out, const char* field, const std::vector<std::string>& names) {
    out << field << ":";
    for (const std::string& name : names) out << " [" << name << "]";
    out << "\n";
}

// Fields are written in a fixed order with placeholders for absent values: (none) for SW_REV and
// the factory list, and (echo) for a button without a hack. This way an absent list and an empty
// one dump differently.
std::string dump(const configs::Configuration& c) {
    std::ostringstream out;
    out << "== " << c.module << "\n";
    out << "title: " << c.title << "\nLOG_HEIGHT: " << c.LOG_HEIGHT << "\nRELEASE: " << c.RELEASE
        << "\nDEVICE: " << c.DEVICE << "\nSW_REV: " << c.SW_REV.value_or("(none)") << "\n";
    if (c.factory_reg_list) dump_names(out, "factory_reg_list", *c.factory_reg_list);
    else out << "factory_reg_list: (none)\n";
    dump_names(out, "setting_reg_list", c.setting_reg_list);
    dump_names(out, "supervision_reg_list", c.supervision_reg_list);
    dump_names(out, "diag_reg_list", c.diag_reg_list);
    dump_items(out, "flags_groups", c.flags_groups);
    dump_items(out, "top_menu_list", c.top_menu_list);
    dump_items(out, "diag_cmd_list", c.diag_cmd_list);
    dump_items(out, "cmd_area_list", c.cmd_area_list);
    dump_items(out, "basic_cmd_list", c.basic_cmd_list);
    dump_items(out, "factory_cmd_list", c.factory_cmd_list);
    dump_items(out, "hacks_cmd_list", c.hacks_cmd_list);
    out << "modbus_hack_button_list:\n";
    for (const auto& button : c.modbus_hack_button_list)
        out << "  " << button.label << " | " << button.hack.value_or("(echo)") << "\n";
    dump_items(out, "area_list", c.area_list);
    dump_items(out, "diag_area_list", c.diag_area_list);
    return out.str();
}

}  // namespace

TEST(ConfigurationContent, MatchesTheRecord) {
    // CONFIGS_TEST_DATA must be a string literal, since it is joined to the file name at compile
    // time.
    std::ifstream file(CONFIGS_TEST_DATA "/configurations.txt");
    ASSERT_TRUE(file) << "no record " CONFIGS_TEST_DATA "/configurations.txt";
    std::stringstream expected;
    expected << file.rdbuf();

    std::string actual;
    // Configurations are concatenated in the order all_configurations gives, so reordering them
    // also changes the dump.
    for (const configs::Configuration* c : configs::all_configurations()) actual += dump(*c);
    if (actual != expected.str()) {
        // The actual dump is written, relative to the working directory, only on a mismatch.
        std::ofstream("configurations.actual.txt") << actual;
        FAIL() << "a configuration differs from its record; what the build holds now is in "
                  "configurations.actual.txt of the test's folder (diff it against the record)";
    }
}
