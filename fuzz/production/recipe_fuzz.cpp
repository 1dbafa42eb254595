// Any byte string as a recipe file beside a copy of the example firmware and
// settings. Either read_recipe refuses it with a RecipeError naming the file,
// or it gives a recipe whose paths are whole, normal and taken from the
// recipe's folder. A recipe whose files all lie in the scratch copy is then
// checked: the check never throws, and one it passes holds each firmware
// file the recipe names and at least one settings file when it names any.
#include "production/recipe.h"
#include "production/recipe_check.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void require(bool condition) {
    if (!condition) std::abort();
}

// A copy of the examples of this process's own, removed at exit.
const fs::path& scratch() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("recipe_fuzz_" + std::to_string(::getpid()));
        fs::remove_all(d);
        fs::copy(EXAMPLES_DIR, d, fs::copy_options::recursive);
        fs::create_directories(d / "recipes" / "backups");
        std::atexit([] { fs::remove_all(dir); });
        return d;
    }();
    return dir;
}

bool inside_scratch(const fs::path& p) {
    if (p.string().find('\0') != std::string::npos) return false;
    const fs::path relative = p.lexically_relative(scratch());
    return !relative.empty() && *relative.begin() != "..";
}

std::vector<fs::path> named_paths(const production::Recipe& r) {
    std::vector<fs::path> all = r.settings;
    for (const auto& p : {r.firmware, r.second_firmware, r.backup})
        if (p) all.push_back(*p);
    return all;
}

void check_paths(const production::Recipe& r) {
    for (const fs::path& p : named_paths(r)) {
        require(!p.empty() && p.is_absolute());
        require(p == p.lexically_normal());
        require(p.string().find('\0') == std::string::npos);
    }
}

void check_files(const production::Recipe& r) {
    for (const fs::path& p : named_paths(r))
        if (!inside_scratch(p)) return;
    const production::CheckedRecipe c = production::check_recipe(r);
    for (const std::string& problem : c.problems) require(!problem.empty());
    if (!c.ok()) return;
    require(c.config != nullptr && c.kind != nullptr);
    require(c.firmware.size() == static_cast<std::size_t>(r.firmware.has_value() + r.second_firmware.has_value()));
    require(r.settings.empty() == c.settings.empty());
    for (const production::FirmwareImage& f : c.firmware) require(f.sha256.size() == 64 && !f.lines.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path file = scratch() / "recipes" / "recipe.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << std::string_view(reinterpret_cast<const char*>(data), size);
    production::Recipe recipe;
    try {
        recipe = production::read_recipe(file);
    } catch (const production::RecipeError& e) {
        require(std::string_view(e.what()).starts_with(file.string() + ": "));
        return 0;
    }
    require(recipe.file == file);
    require(recipe.firmware || recipe.second_firmware || !recipe.settings.empty());
    if (recipe.serial.from)
        require(*recipe.serial.from >= production::lowest_serial && *recipe.serial.from <= production::highest_serial);
    check_paths(recipe);
    check_files(recipe);
    return 0;
}
