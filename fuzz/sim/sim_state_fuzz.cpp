// Any file given as the simulator's state: either refused with a
// core::ValueError, or read into a memory that is saved and read back the
// same.
#include "core/errors.h"
#include "sim/kind_profile.h"
#include "sim/state_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

sim::NonVolatile shape() {
    const sim::KindProfile& profile = sim::zedad_profile();
    sim::NonVolatile memory;
    memory.settings.resize(static_cast<std::size_t>(profile.settings_words));
    memory.access.resize(static_cast<std::size_t>(profile.map->layout.access_size));
    memory.current_table.resize(static_cast<std::size_t>(profile.map->layout.current_size));
    return memory;
}

bool same(const sim::NonVolatile& a, const sim::NonVolatile& b) {
    return a.settings == b.settings && a.access == b.access && a.current_table == b.current_table &&
           a.counters.words() == b.counters.words() && a.image == b.image && a.image_valid == b.image_valid;
}

const std::string base = "/tmp/sim_state_fuzz_" + std::to_string(::getpid());

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = base + ".in";
    const std::string again = base + ".out";
    std::ofstream(input, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    std::optional<sim::NonVolatile> memory;
    try {
        memory = sim::load_state(input, "zedad", shape());
    } catch (const core::ValueError&) {
        return 0;
    }
    require(memory.has_value());
    sim::save_state(again, "zedad", *memory);
    const std::optional<sim::NonVolatile> reread = sim::load_state(again, "zedad", shape());
    require(reread && same(*memory, *reread));
    std::remove(again.c_str());
    return 0;
}
