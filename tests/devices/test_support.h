// Shared test helpers: a link on a scripted port, reply frames, and a log capture.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "logging/logging.h"
#include "trov_modbus/modbus.h"
#include "trov_modbus/testing/scripted_port.h"

namespace devices_test {

using trov_modbus::Bytes;
using trov_modbus::testing::ScriptedPort;
using trov_modbus::testing::with_crc;

// Builds Modbus RTU frames by hand and captures log output for driver tests. ScriptedLink opens a
// real Modbus link on a ScriptedPort that records every write and answers with replies the test
// queues. The frame helpers produce the exact bytes a request or reply must have, with the CRC
// from with_crc. ScopedLog hooks a LogCapture into the program-wide logger for one scope. A test
// queues replies with line->reply, calls the driver, then compares writes() against the request
// helpers. hi and lo split the low 16 bits of a value into two bytes, high first: 0x1234 gives
// 0x12 and 0x34.
inline std::uint8_t hi(long v) { return static_cast<std::uint8_t>((v >> 8) & 0xFF); }
inline std::uint8_t lo(long v) { return static_cast<std::uint8_t>(v & 0xFF); }

// A link, open, on a scripted line.
struct ScriptedLink {
    // This is a raw view of the port that link owns. It is taken before the move in the
    // constructor, because the unique_ptr is empty afterwards.
    ScriptedPort* line;
    std::unique_ptr<trov_modbus::Modbus> link;

    ScriptedLink() {
        auto port = std::make_unique<ScriptedPort>();
        line = port.get();
        // Ownership of the port passes to the link here, which is why line must be captured first.
        // open("scripted") makes the link usable before any test traffic.
        link = std::make_unique<trov_modbus::Modbus>(std::nullopt, 19200, 0.1, "even", 0.001, std::move(port));
        link->open("scripted");
    }
    // Returns every frame the link sent, in order, each with its bytes and the timeout it was sent
    // with.
    const std::vector<ScriptedPort::Write>& writes() const { return line->writes(); }
};

// Builds a function 3 reply: address, 3, a byte count of twice the word count, each word high byte
// first, then the CRC. The count fits in one byte only up to 127 words.
inline Bytes read_reply(int addr, const std::vector<std::uint16_t>& words) {
    Bytes b = {static_cast<std::uint8_t>(addr), 3, static_cast<std::uint8_t>(2 * words.size())};
    for (auto w : words) b.insert(b.end(), {hi(w), lo(w)});
    return with_crc(b);
}

// Builds a function 3 request for n registers from reg, both big-endian. For example,
// read_request(1, 277, 2) is 01 03 01 15 00 02 followed by the CRC.
inline Bytes read_request(int addr, long reg, long n) {
    return with_crc({static_cast<std::uint8_t>(addr), 3, hi(reg), lo(reg), hi(n), lo(n)});
}

// Function 5 or 6 request, which the device echoes as its reply.
inline Bytes single_write(int addr, int fc, long reg, long data) {
    return with_crc(
        {static_cast<std::uint8_t>(addr), static_cast<std::uint8_t>(fc), hi(reg), lo(reg), hi(data), lo(data)});
}

// Builds a function 16 reply, which echoes the start register and the count without any data.
inline Bytes multiple_write_reply(int addr, long reg, long n) {
    return with_crc({static_cast<std::uint8_t>(addr), 16, hi(reg), lo(reg), hi(n), lo(n)});
}

// Builds a function 16 request: start, word count, byte count, then the data words big-endian.
inline Bytes multiple_write_request(int addr, long reg, const std::vector<std::uint16_t>& words) {
    Bytes b = {static_cast<std::uint8_t>(addr),
               16,
               hi(reg),
               lo(reg),
               hi(words.size()),
               lo(words.size()),
               static_cast<std::uint8_t>(2 * words.size())};
    for (auto w : words) b.insert(b.end(), {hi(w), lo(w)});
    return with_crc(b);
}

// Function 8 uses the same six-byte layout as function 6, with the subfunction in the register's
// place.
inline Bytes echo_reply(int addr, long sub, long value) { return single_write(addr, 8, sub, value); }

// Exception reply: the device refuses.
inline Bytes exception_reply(int addr, int fc, int code) {
    // Sets the high bit of the function code and appends one exception code. For example, fc 6
    // becomes 0x86.
    return with_crc(
        {static_cast<std::uint8_t>(addr), static_cast<std::uint8_t>(fc | 0x80), static_cast<std::uint8_t>(code)});
}

// Records every message of the program-wide logger, at DEBUG, while it lives.
class LogCapture : public logging::Handler {
public:
    // Holds each record's level number and message text, in arrival order.
    std::vector<std::pair<int, std::string>> records;

    // Returns the messages whose level is at least min_level, in arrival order.
    std::vector<std::string> messages(int min_level = logging::NOTSET) const {
        std::vector<std::string> out;
        for (const auto& [level, msg] : records)
            if (level >= min_level) out.push_back(msg);
        return out;
    }
    // Requires both the exact level and the exact text to match. count, below, ignores the level.
    bool has(int level, const std::string& msg) const {
        for (const auto& r : records)
            if (r.first == level && r.second == msg) return true;
        return false;
    }
    int count(const std::string& msg) const {
        int n = 0;
        for (const auto& r : records) n += r.second == msg;
        return n;
    }

protected:
    void emit(const logging::Record& r) override { records.emplace_back(r.levelno, r.message); }
};

struct ScopedLog {
    std::shared_ptr<LogCapture> log = std::make_shared<LogCapture>();
    // This is initialized before the constructor body raises the level to DEBUG, so the destructor
    // restores the level that was in force before.
    int saved_level = logging::logger().level();

    ScopedLog() {
        logging::logger().set_level(logging::DEBUG);
        logging::logger().add_handler(log);
    }
    ~ScopedLog() {
        logging::logger().remove_handler(log);
        logging::logger().set_level(saved_level);
    }
    // Lets tests call log->has(...) and the other queries directly on the capture.
    LogCapture* operator->() const { return log.get(); }
};

}  // namespace devices_test
