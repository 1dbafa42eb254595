/*
 * Runs one simulated device on a pseudo-terminal from a thread of its own. The constructor
 * validates the options, loads any state file, builds the device and its RTU slave, and registers
 * the faults. start opens the pty, tests the state file and launches serve; stop wakes and joins
 * that thread, then powers the device down and persists it. serve cuts the incoming bytes into
 * frames at silence gaps. process passes each frame to the slave under mutex_, spoils, paces and
 * sends the reply, then runs the request's deferred action. mutex_ guards the device, slave and
 * profile that replace_device swaps; wake_ lets stop cut short any wait.
 */
#include "sim/engine.h"

#include <iostream>

#include "build_keys.h"
#include "core/errors.h"
#include "sim/state_file.h"
#include "trov_modbus/feedback.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;
// How long serve waits while nothing is buffered, which bounds how late it notices a stop.
constexpr std::chrono::milliseconds idle_poll{20};
// A pty delivers a frame in one piece; the floor only guards against a
// writer that is preempted in the middle of one.
constexpr std::chrono::microseconds silence_floor{2000};

// The trace shows every frame, but never the access key of an unlock.
std::string hex_bytes(const Bytes& bytes) { return trov_modbus::hex_frame(bytes); }

// A baud-rate mismatch is reported as framing, so framing is named after it.
const char* line_error_name(LineError error) {
    switch (error) {
        case LineError::parity: return "parity";
        case LineError::framing: return "baud rate";
        case LineError::overrun: return "overrun";
        case LineError::crc: return "CRC";
        case LineError::frame_format: return "frame format";
    }
    return "?";
}

ModelConfig model_config(const Options& options) {
    ModelConfig config;
    config.address = options.address;
    config.baudrate = options.baudrate;
    // Falls back to the built-in factory key when no key is given.
    config.factory_key = options.factory_key.value_or(build_keys::factory_key);
    config.erase_time = options.erase_time;
    config.restart_time = options.restart_time;
    config.seed = options.seed;
    config.ht_start_time = options.ht_start_time;
    config.ht_switch_time = options.ht_switch_time;
    config.ht_record_time = options.ht_record_time;
    config.bt_boot_revision = options.bt_boot_revision;
    config.no_ht = options.no_ht;
    return config;
}

}  // namespace

// profile_of is called only to check the kind; its result is unused.
void check_options(const Options& options) {
    profile_of(options.kind);
    if (options.address && (*options.address < 1 || *options.address > 247))
        throw core::ValueError("address " + std::to_string(*options.address) + " is not in 1..247");
    // A baud rate is accepted only if speed_constant maps it to a non-zero value.
    if (speed_constant(options.baudrate) == 0)
        throw core::ValueError("baud rate " + std::to_string(options.baudrate) + " is not one a serial line offers");
    if (options.erase_time.count() < 0)
        throw core::ValueError("erase time " + std::to_string(options.erase_time.count()) + " ms is negative");
    for (auto [name, time] :
         {std::pair{"HT start time", options.ht_start_time}, std::pair{"HT switch time", options.ht_switch_time},
          std::pair{"HT record time", options.ht_record_time}})
        if (time.count() < 0)
            throw core::ValueError(std::string(name) + " " + std::to_string(time.count()) + " ms is negative");
}

Engine::Engine(Options options)
    : options_(std::move(options)), profile_(&profile_of(options_.kind)), faults_(options_.seed) {
    // Run again, so an Engine built from Options that did not come through parse_command_line is
    // validated too.
    check_options(options_);
    std::optional<NonVolatile> memory;
    if (!options_.state_file.empty())
        memory = load_state(options_.state_file, profile_->kind, factory_memory(*profile_));
    model_ = make_device(*profile_, model_config(options_), std::move(memory));
    attach_slave();
    for (const auto& fault : options_.faults) faults_.add(fault);
}

Engine::~Engine() { stop(); }

void Engine::attach_slave() {
    slave_ = std::make_unique<RtuSlave>(*model_);
    // A pending drop_write fault makes the filter return true, which the usage describes as
    // acknowledging the write while keeping the old values. Each dropped write is counted and
    // traced.
    slave_->set_write_filter([this] {
        if (!faults_.take_dropped_write()) return false;
        ++faults_injected_;
        trace("-- fault drop_write");
        return true;
    });
}

// The new device is built outside the lock and swapped in under it. From then on nothing more is
// persisted for the rest of the run.
void Engine::replace_device(const std::string& kind) {
    const KindProfile& profile = profile_of(kind);
    std::unique_ptr<SimulatedDevice> model = make_device(profile, model_config(options_), std::nullopt);
    std::lock_guard lock(mutex_);
    profile_ = &profile;
    model_ = std::move(model);
    attach_slave();
    // The state file belongs to the device that was there.
    replaced_ = true;
}

void Engine::start() {
    if (running()) return;
    pty_ = std::make_unique<PtyLine>();
    // The pty's slave side starts at the configured speed and parity; line_mismatch later compares
    // the master side with them.
    pty_->reset_slave_settings({options_.baudrate, options_.parity == Parity::odd});
    // A state file that cannot be written is found out now, not at the first save.
    persist_if_changed(true);
    if (!options_.link.empty()) link_ = std::make_unique<SlaveLink>(options_.link, pty_->slave_path());
    stopping_ = false;
    thread_ = std::thread([this] { serve(); });
}

void Engine::stop() {
    if (!running()) return;
    {
        std::lock_guard lock(wake_mutex_);
        // Setting the flag under wake_mutex_ keeps a waiter that has just checked its predicate
        // from missing the notify.
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    {
        std::lock_guard lock(mutex_);
        // Runs after join, so no request can still be in process; the link goes before the pty it
        // points to.
        model_->power_down();
    }
    persist_if_changed();
    link_.reset();
    pty_.reset();
}

std::string Engine::slave_path() const { return pty_ ? pty_->slave_path() : std::string(); }

void Engine::pause_until(Clock::time_point deadline) {
    std::unique_lock lock(wake_mutex_);
    // Returns at the deadline, or earlier once stop is requested.
    wake_.wait_until(lock, deadline, [this] { return stopping_.load(); });
}

void Engine::pace_until(Clock::time_point deadline) {
    auto stopping = [this] { return stopping_.load(); };
    pacer_.until(
        deadline,
        [&](Clock::time_point to) {
            std::unique_lock lock(wake_mutex_);
            return wake_.wait_until(lock, to, stopping);
        },
        stopping);
}

// Baud is checked first, against the device's current rate, which HIGH_SPEED changes; parity is
// checked against the option.
std::optional<LineError> Engine::line_mismatch(const LineSettings& settings) const {
    long baudrate = with_device([](const SimulatedDevice& m, const RtuSlave&) { return m.baudrate(); });
    if (settings.baudrate != baudrate) return LineError::framing;
    if (settings.odd_parity != (options_.parity == Parity::odd)) return LineError::parity;
    return std::nullopt;
}

void Engine::serve() {
    // Wire timing paces bytes 24 us apart at 460800 baud; the default 50 us
    // timer slack would make every paced byte late.
    trov_modbus::exact_timers();
    FrameAssembler assembler;
    while (!stopping_) {
        long baudrate = with_device([](const SimulatedDevice& m, const RtuSlave&) { return m.baudrate(); });
        auto gap = silence_interval(baudrate, silence_floor);
        // With an empty buffer the loop polls every idle_poll. With a partial frame it waits one
        // gap, so a frame that is never completed is still handed on once the line has been silent
        // that long.
        auto state = pty_->wait(assembler.empty() ? std::chrono::microseconds(idle_poll) : gap);
        auto now = Clock::now();
        if (state == PtyLine::State::readable) {
            auto bytes = pty_->read_available();
            assembler.add(bytes, line_mismatch(pty_->master_settings()), now);
            if (!assembler.complete()) continue;
        }
        if (assembler.empty() || (!assembler.complete() && !assembler.silent_since(now, gap))) continue;
        process(assembler.take());
    }
}

void Engine::trace(const std::string& line) const {
    if (options_.trace) options_.trace(line);
}

void Engine::process(const FrameAssembler::Frame& frame) {
    trace("rx " + hex_bytes(frame.bytes) +
          (frame.garbled ? std::string(" (garbled: other ") + line_error_name(*frame.garbled) + ")" : ""));
    if (silent_) return;
    RtuSlave::Answer answer;
    std::optional<Fault> fault;
    long baudrate = 0;
    {
        std::lock_guard lock(mutex_);
        if (model_->deaf(Clock::now())) return;
        // The slot is emptied before handling, and a fault armed by this request's self-test
        // command is stored after it. That fault therefore spoils the next reply, not this one. A
        // request that gets no reply frame keeps an earlier armed fault, unless a new one was
        // armed.
        auto armed = std::exchange(armed_, std::nullopt);
        answer = slave_->handle(frame);
        if (answer.addressed) ++requests_seen_;
        if (auto own = model_->take_reply_fault()) armed_ = own;
        if (answer.frame) fault = armed ? armed : faults_.next();
        else if (armed && !armed_) armed_ = armed;
        baudrate = model_->baudrate();
    }
    // With wire timing the reply waits until the request would have finished arriving: from its
    // first byte, one character time per byte.
    if (options_.wire_timing) pace_until(frame.first_byte + char_time(baudrate) * frame.bytes.size());
    if (answer.outcome.busy.count() > 0) pause_until(Clock::now() + answer.outcome.busy);
    if (answer.frame && !stopping_) {
        auto spoiled = fault ? spoil(*fault, *answer.frame) : SpoiledReply{answer.frame, {}};
        if (fault) {
            ++faults_injected_;
            trace("-- fault " + fault_name(fault->kind));
        }
        if (spoiled.delay.count() > 0) pause_until(Clock::now() + spoiled.delay);
        if (spoiled.frame && !stopping_) {
            // Traced as it starts to leave: a paced reply takes a while.
            trace("tx " + hex_bytes(*spoiled.frame));
            send(*spoiled.frame, baudrate);
        }
    }
    // Runs only after the reply has gone out, so a restart or speed switch cannot cut it off; it
    // runs under the lock because it changes the device.
    if (answer.outcome.after) {
        std::lock_guard lock(mutex_);
        answer.outcome.after();
    }
    persist_if_changed();
}

void Engine::send(const Bytes& reply, long baudrate) {
    if (!options_.wire_timing) {
        pty_->write(reply);
        return;
    }
    // Each byte leaves when its 11 bits have been on the line.
    auto per_byte = char_time(baudrate);
    auto start = Clock::now();
    std::size_t sent = 0;
    while (sent < reply.size() && !stopping_) {
        // The number of whole character times elapsed. Nothing is written until the first one has
        // passed; after 2.5 of them, due is 2 and bytes 0 and 1 are out.
        auto due = static_cast<std::size_t>((Clock::now() - start) / per_byte);
        due = std::min(due, reply.size());
        if (due > sent) {
            pty_->write(Bytes(reply.begin() + static_cast<std::ptrdiff_t>(sent),
                              reply.begin() + static_cast<std::ptrdiff_t>(due)));
            sent = due;
        }
        if (sent < reply.size()) pace_until(start + per_byte * (sent + 1));
    }
}

// The copy is taken under the lock and written outside it. take_saved_changed clears the flag, so
// a write that fails after start is reported on stderr and not retried until the next change.
void Engine::persist_if_changed(bool fail_loudly) {
    if (options_.state_file.empty()) return;
    std::optional<NonVolatile> copy;
    std::string kind;
    {
        std::lock_guard lock(mutex_);
        if (replaced_) return;
        if (model_->take_saved_changed()) copy = model_->saved();
        kind = profile_->kind;
    }
    if (!copy) return;
    try {
        save_state(options_.state_file, kind, *copy);
    } catch (const core::IoError& e) {
        if (fail_loudly) throw;
        std::cerr << "flashsim: " << e.what() << "\n";
    }
}

}  // namespace sim
