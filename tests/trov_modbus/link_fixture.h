// A link on a scripted port, with every feedback record collected.
#pragma once
#include "trov_modbus/modbus.h"
#include "trov_modbus/testing/scripted_port.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace trov_modbus::testing {

class LinkTest : public ::testing::Test {
protected:
    LinkTest() {
        link.open("scripted");
        link.register_feedback_handler([this](const Feedback& f) { records.push_back(f); });
    }

    // Every record's console lines, in order.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const Feedback& f : records)
            for (std::string& l : feedback_lines(f)) out.push_back(std::move(l));
        return out;
    }
    // Event names only.
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const Feedback& f : records)
            if (f.event) out.push_back(*f.event);
        return out;
    }
    const Bytes& last_sent() const { return line.writes().back().bytes; }
    // Seconds `bytes` characters spend on the line at the fixture's 19200
    // baud (11 bits each). A read waits the time-out plus the line time of
    // the request still leaving and of the bytes it waits for.
    static double on_the_line(std::size_t bytes) { return static_cast<double>(bytes) * 11.0 / 19200.0; }
    // How long a register read waits for a silent device: its request (8
    // bytes) and the first five bytes of a reply.
    static double silent_read(double timeout = 0.1) { return timeout + on_the_line(8 + 5); }

    std::unique_ptr<ScriptedPort> owned = std::make_unique<ScriptedPort>();
    ScriptedPort& line = *owned;
    std::vector<Feedback> records;
    Modbus link{std::nullopt, 19200, 0.1, "even", 0.001, std::move(owned)};
};

}  // namespace trov_modbus::testing
