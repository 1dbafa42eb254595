// One entry of a configuration's layout and menu lists.
#pragma once
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace configs {

struct item {
    // Without a label the entry shows its name.
    item(std::string name, std::optional<std::string> label = std::nullopt, int column = 0, int row = 0,
         std::vector<item> list = {}, bool disable_on_closed_com = true)
        : name(std::move(name)),
          label(label ? std::move(*label) : this->name),
          column(column),
          row(row),
          list(std::move(list)),
          disable_on_closed_com(disable_on_closed_com) {}

    std::string name;   // register, action, device command or area name, by list
    std::string label;  // button text or frame title
    int column;
    int row;
    std::vector<item> list;      // flag labels, command items or sub-areas, by list
    bool disable_on_closed_com;  // enabled only while the serial port is open

    // True when an entry of `list` has that name.
    bool lists(std::string_view entry) const {
        for (const auto& e : list)
            if (e.name == entry) return true;
        return false;
    }
};

// Entries that carry nothing but a name (the flag labels of a flags group).
inline std::vector<item> names(std::initializer_list<const char*> entries) { return {entries.begin(), entries.end()}; }

}  // namespace configs
