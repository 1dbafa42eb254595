// Byte streams from a master into the simulated device: frames cut by
// length or silence, then the RTU slave and the device model. The input is
// a list of chunks, each either sent as it is or sealed into a request for
// the device (address and CRC added) so that it reaches every function.
// Whatever comes in, each reply is a whole frame from the device's address
// with a good CRC, and a spoiled reply stays within a frame's size.
#include "sim/fault.h"
#include "sim/kind_profile.h"
#include "sim/rtu_framing.h"
#include "sim/rtu_slave.h"
#include "sim/simulated_device.h"
#include "trov_modbus/crc16.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t device_address = 1;

void require(bool condition) {
    if (!condition) std::abort();
}

sim::ModelConfig config() {
    sim::ModelConfig c;
    c.address = device_address;
    c.factory_key = 0x1357;
    c.erase_time = 0ms;
    c.restart_time = 0ms;
    return c;
}

void answer(sim::RtuSlave& slave, sim::SimulatedDevice& device, const sim::FrameAssembler::Frame& frame) {
    sim::RtuSlave::Answer answer = slave.handle(frame);
    if (answer.frame) {
        const sim::Bytes& reply = *answer.frame;
        require(reply.size() >= 5 && reply.size() <= 256);
        require(reply[0] == device_address);
        require(trov_modbus::crc16_valid(reply));
        if (auto fault = device.take_reply_fault()) {
            const sim::SpoiledReply spoiled = sim::spoil(*fault, reply);
            require(!spoiled.frame || spoiled.frame->size() <= reply.size() + 2);
        }
    }
    if (answer.outcome.after) answer.outcome.after();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto device = sim::make_device(sim::zedad_profile(), config(), std::nullopt);
    sim::RtuSlave slave(*device);
    sim::FrameAssembler assembler;
    const auto gap = sim::silence_interval(device->baudrate(), 2000us);
    auto now = std::chrono::steady_clock::time_point{};

    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t header = data[at++];
        const std::size_t length = std::min<std::size_t>(header & 0x7F, size - at);
        sim::Bytes chunk(data + at, data + at + length);
        at += length;
        if (header & 0x80) {
            chunk.insert(chunk.begin(), device_address);
            trov_modbus::append_crc16(chunk);
        }
        assembler.add(chunk, std::nullopt, now);
        now += 100us;
        if (!assembler.complete()) {
            if (!assembler.silent_since(now + gap, gap)) continue;
            now += gap;
        }
        if (!assembler.empty()) answer(slave, *device, assembler.take());
    }
    if (!assembler.empty()) answer(slave, *device, assembler.take());
    return 0;
}
