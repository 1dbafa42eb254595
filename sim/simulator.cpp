/*
 * Implements Simulator as a thin front on Engine, which it owns through a unique_ptr so the header
 * needs only a forward declaration. Lifecycle, fault and silence calls forward directly. Every
 * device query or change goes through Engine::with_device, which runs a lambda on the current
 * SimulatedDevice and its RtuSlave. The lambdas return values, not references, so callers get
 * copies that do not change as the device keeps running.
 */
#include "sim/simulator.h"

#include "sim/engine.h"

namespace sim {

namespace {

// Reads one word through the same path as function 3, turning a Modbus refusal into no value.
template <typename T>
std::optional<std::uint16_t> read_one(T& model, std::uint16_t address) {
    try {
        return model.read_holding(address, 1).at(0);
    } catch (const ModbusException&) {
        return std::nullopt;
    }
}

}  // namespace

Simulator::Simulator(Options options) : engine_(std::make_unique<Engine>(std::move(options))) {}
// Defaulted here, where Engine is a complete type, because unique_ptr must be able to delete it.
Simulator::~Simulator() = default;

// Lifecycle calls pass straight to the engine without touching the device.
void Simulator::start() { engine_->start(); }
void Simulator::replace_device(const std::string& kind) { engine_->replace_device(kind); }
void Simulator::stop() { engine_->stop(); }
bool Simulator::running() const { return engine_->running(); }
std::string Simulator::slave_path() const { return engine_->slave_path(); }

int Simulator::address() const {
    return engine_->with_device([](const SimulatedDevice& m, const RtuSlave&) { return m.address(); });
}

long Simulator::baudrate() const {
    return engine_->with_device([](const SimulatedDevice& m, const RtuSlave&) { return m.baudrate(); });
}

std::optional<std::uint16_t> Simulator::holding_register(std::uint16_t address) const {
    // Reading supervision values moves the model on (extremes), as a real read would.
    return engine_->with_device([&](SimulatedDevice& m, RtuSlave&) { return read_one(m, address); });
}

void Simulator::set_holding_register(std::uint16_t address, std::uint16_t value) {
    engine_->with_device([&](SimulatedDevice& m, RtuSlave&) { m.override_word(address, value); });
}

std::vector<std::uint16_t> Simulator::settings() const {
    return engine_->with_device([](const SimulatedDevice& m, const RtuSlave&) { return m.live_settings(); });
}
std::vector<std::uint16_t> Simulator::saved_settings() const {
    return engine_->with_device([](const SimulatedDevice& m, const RtuSlave&) { return m.saved().settings; });
}
std::vector<std::uint16_t> Simulator::access_bitmap() const {
    return engine_->with_device([](const SimulatedDevice& m, const RtuSlave&) { return m.live_access(); });
}
std::vector<std::uint16_t> Simulator::saved_access_bitmap() const {
    return engine_->with_device([](const SimulatedDevice& m, const RtuSlave&) { return m.saved().access; });
}
std::vector<std::uint16_t> Simulator::table(const std::string& name) const {
    return engine_->with_device([&](const SimulatedDevice& m, const RtuSlave&) { return m.live_table(name); });
}
std::vector<std::uint16_t> Simulator::saved_table(const std::string& name) const {
    return engine_->with_device([&](const SimulatedDevice& m, const RtuSlave&) {
        // Saved memory is searched first; a name missing there is looked up live, so a table never
        // saved reads as its live content.
        auto it = m.saved().tables.find(name);
        if (it == m.saved().tables.end()) return m.live_table(name);  // throws for a table the kind lacks
        return it->second;
    });
}
ProgramImage Simulator::program_image(Processor processor) const {
    return engine_->with_device([&](const SimulatedDevice& m, const RtuSlave&) {
        auto it = m.saved().programs.find(processor);
        // No saved program for the processor gives an empty image.
        return it == m.saved().programs.end() ? ProgramImage{} : it->second.image;
    });
}
bool Simulator::program_valid(Processor processor) const {
    return engine_->with_device([&](const SimulatedDevice& m, const RtuSlave&) {
        auto it = m.saved().programs.find(processor);
        // An absent program counts as not valid.
        return it != m.saved().programs.end() && it->second.valid;
    });
}
bool Simulator::unlocked() const {
    return engine_->with_device([](const SimulatedDevice& m, const RtuSlave&) { return m.unlocked(); });
}
bool Simulator::in_bootloader() const {
    return engine_->with_device([](const SimulatedDevice& m, const RtuSlave&) { return m.in_bootloader(); });
}
HtState Simulator::ht_state() const {
    return engine_->with_device([](const SimulatedDevice& m, const RtuSlave&) { return m.ht_state(); });
}
DiagCounters Simulator::diag_counters() const {
    // The counters come from the RtuSlave, since the slave, not the device, counts the bus
    // traffic.
    return engine_->with_device([](const SimulatedDevice&, const RtuSlave& s) { return s.diagnostics().counters; });
}
// Both tallies are read from the engine itself, outside with_device.
std::uint64_t Simulator::requests_seen() const { return engine_->requests_seen(); }

std::uint64_t Simulator::faults_injected() const { return engine_->faults_injected(); }

// Faults go to the engine's fault list; clear_faults empties it.
void Simulator::inject(const Fault& fault) { engine_->faults().add(fault); }
void Simulator::clear_faults() { engine_->faults().clear(); }
void Simulator::set_silent(bool silent) { engine_->set_silent(silent); }

}  // namespace sim
