// Any file given as the simulator's state: either refused with a
// core::ValueError, or read into a memory that is saved and read back the
// same.
#include "core/errors.h"
#include "sim/kind_profile.h"
#include "sim/simulated_device.h"
#include "sim/state_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

bool same(const sim::NonVolatile& a, const sim::NonVolatile& b) {
    if (a.programs.size() != b.programs.size()) return false;
    for (const auto& [processor, program] : a.programs) {
        const auto other = b.programs.find(processor);
        if (other == b.programs.end() || other->second.image != program.image || other->second.valid != program.valid)
            return false;
    }
    return a.settings == b.settings && a.access == b.access && a.tables == b.tables &&
           a.counters.words() == b.counters.words();
}

const std::string base = "/tmp/sim_state_fuzz_" + std::to_string(::getpid());

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = base + ".in";
    const std::string again = base + ".out";
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // The state of a one-processor kind with one table, and of a
    // two-processor kind with two.
    for (const char* kind : {"zedad", "rize2"}) {
        const sim::NonVolatile shape = sim::factory_memory(sim::profile_of(kind));
        std::optional<sim::NonVolatile> memory;
        try {
            memory = sim::load_state(input, kind, shape);
        } catch (const core::ValueError&) {
            continue;
        }
        require(memory.has_value());
        sim::save_state(again, kind, *memory);
        const std::optional<sim::NonVolatile> reread = sim::load_state(again, kind, shape);
        require(reread && same(*memory, *reread));
    }
    std::remove(again.c_str());
    return 0;
}
