// A simulated device of any kind (a Ze-DAD unless told otherwise) behind the
// RTU slave, driven with exact request bytes and no line in between.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "sim/kind_profile.h"
#include "sim/map_view.h"
#include "sim/rtu_slave.h"
#include "sim/simulated_device.h"
#include "trov_modbus/crc16.h"

namespace sim_test {

using sim::Bytes;

// The bench sets this as the factory key, and command sends it by default for coils that are
// neither ON nor OFF.
inline constexpr std::uint16_t test_key = 0x1357;

// When exception is nonzero, pdu stays empty.
struct Reply {
    std::uint8_t exception = 0;  // 0: a normal reply
    Bytes pdu;                   // function code onwards, CRC stripped
};

// Member order matters: device is built first, then model binds to *device and slave to model.
// Declaring slave or model before device would bind them to an empty pointer.
class SlaveBench {
public:
    explicit SlaveBench(std::optional<sim::NonVolatile> memory = std::nullopt,
                        const sim::KindProfile& profile = sim::zedad_profile())
        : SlaveBench(profile, config(), std::move(memory)) {}
    SlaveBench(const sim::KindProfile& profile, const sim::ModelConfig& config,
               std::optional<sim::NonVolatile> memory = std::nullopt)
        : device(sim::make_device(profile, config, std::move(memory))),
          model(*device),
          slave(model),
          map(*profile.map) {}

    // The erase and restart times are zero, so a test can read the restarted or erased device
    // right after the command's exchange.
    static sim::ModelConfig config() {
        sim::ModelConfig c;
        c.factory_key = test_key;
        c.erase_time = std::chrono::milliseconds(0);
        c.restart_time = std::chrono::milliseconds(0);
        return c;
    }

    // The whole reply frame (CRC checked), or none; runs what the request
    // does after its reply.
    std::optional<Bytes> exchange(Bytes frame) {
        // The CRC is appended to the copy taken by value, so the caller's bytes stay unchanged.
        trov_modbus::append_crc16(frame);
        auto answer = slave.handle({frame, std::nullopt, {}});
        // The deferred action, such as a restart, runs after the reply frame is made but before it
        // is returned. The next request therefore sees the new state, while the returned frame is
        // still the one made before.
        if (answer.outcome.after) answer.outcome.after();
        last_outcome_reply = answer.outcome.reply;
        last_busy = answer.outcome.busy;
        return answer.frame;
    }

    // The address is prepended and the frame sent; no reply gives nullopt. A function byte with
    // its high bit set means an exception, and only the code in byte 2 is kept. Otherwise the PDU
    // runs from the function code up to the CRC.
    std::optional<Reply> ask(Bytes pdu, std::uint8_t address = 1) {
        pdu.insert(pdu.begin(), address);
        auto frame = exchange(pdu);
        if (!frame) return std::nullopt;
        EXPECT_TRUE(trov_modbus::crc16_valid(*frame));
        EXPECT_EQ((*frame)[0], address);
        Reply r;
        if ((*frame)[1] & 0x80) {
            r.exception = (*frame)[2];
        } else {
            r.pdu.assign(frame->begin() + 1, frame->end() - 2);
        }
        return r;
    }

    static Bytes word_bytes(std::uint16_t w) {
        return {static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)};
    }

    // Words read, or the exception code as the only element with `failed` set.
    std::vector<std::uint16_t> read(std::uint16_t address, std::uint16_t count = 1, std::uint8_t* failed = nullptr) {
        // The reply words start at PDU index 2, after the function code and byte count. For
        // example, {3, 2, 0x04, 0xC8} gives the single word 0x04C8. failed receives the exception
        // code, 0 on success, or 0xFF when no reply came.
        Bytes pdu{3};
        append(pdu, address);
        append(pdu, count);
        auto r = ask(pdu);
        if (failed) *failed = r ? r->exception : 0xFF;
        std::vector<std::uint16_t> words;
        if (!r || r->exception) return words;
        for (std::size_t i = 2; i + 1 < r->pdu.size(); i += 2)
            words.push_back(static_cast<std::uint16_t>(r->pdu[i] << 8 | r->pdu[i + 1]));
        return words;
    }
    // at(0) throws when read returned nothing, that is, on an exception or no reply.
    std::uint16_t word(std::uint16_t address) { return read(address).at(0); }
    std::uint64_t value(std::string_view name) {
        const auto& r = map.reg(name);
        // The register's word_count words are read from its map address, and the map register
        // assembles them into one value.
        return r.assemble(read(static_cast<std::uint16_t>(r.address), static_cast<std::uint16_t>(r.word_count())));
    }

    // Exception code of the write, 0 when it was accepted.
    std::uint8_t write(std::uint16_t address, std::uint16_t value) {
        Bytes pdu{6};
        append(pdu, address);
        append(pdu, value);
        return code_of(ask(pdu));
    }
    std::uint8_t write_many(std::uint16_t address, const std::vector<std::uint16_t>& values) {
        // Function 16 carries the quantity, then twice that in bytes; three values give a quantity
        // of 3 and a byte count of 6.
        Bytes pdu{16};
        append(pdu, address);
        append(pdu, static_cast<std::uint16_t>(values.size()));
        pdu.push_back(static_cast<std::uint8_t>(2 * values.size()));
        for (auto v : values) append(pdu, v);
        return code_of(ask(pdu));
    }
    std::uint8_t coil(std::uint16_t coil, std::uint16_t value) {
        // Function 5 takes 0xFF00 for ON and 0 for OFF; any other value carries a key.
        Bytes pdu{5};
        append(pdu, coil);
        append(pdu, value);
        return code_of(ask(pdu));
    }
    // Runs a command of the map by name; exception code, 0 when accepted,
    // 0xFF when no reply came.
    std::uint8_t command(const std::string& name, std::uint16_t key = test_key) {
        for (const auto& c : map.kind().commands)
            if (c.name == name)
                return coil(static_cast<std::uint16_t>(c.address), c.state == "ON"    ? 0xFF00
                                                                   : c.state == "OFF" ? 0
                                                                                      : key);
        // 0xFE marks an unknown command name, distinct from 0xFF for no reply.
        ADD_FAILURE() << "no command " << name;
        return 0xFE;
    }
    // Register 256 is read directly and tested against the label's bit in the STATUS flags.
    bool status(const char* label) { return word(256) & map.flag_mask("STATUS", label); }

    static void append(Bytes& b, std::uint16_t w) {
        b.push_back(static_cast<std::uint8_t>(w >> 8));
        b.push_back(static_cast<std::uint8_t>(w & 0xFF));
    }
    static std::uint8_t code_of(const std::optional<Reply>& r) { return r ? r->exception : 0xFF; }

    std::unique_ptr<sim::SimulatedDevice> device;
    // This is a reference to the object device owns, so it lives as long as the bench does.
    sim::SimulatedDevice& model;
    sim::RtuSlave slave;
    sim::MapView map;
    bool last_outcome_reply = true;
    std::chrono::milliseconds last_busy{0};
};

}  // namespace sim_test
