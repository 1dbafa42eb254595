// Arbitrary reply bytes through reception (both modes), the frame check and
// every decoder. The first input byte picks the request and the mode; the
// rest is the reply, once as it comes and once addressed and CRC-sealed so
// that it reaches the decoders. Only link errors may come out.
#include "trov_modbus/decoders.h"
#include "trov_modbus/modbus.h"
#include "trov_modbus/testing/scripted_port.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace {

using namespace trov_modbus;
using trov_modbus::testing::ScriptedPort;

struct Target {
    std::uint8_t function;
    std::function<std::string(Modbus&, const RequestOptions&)> call;  // result as record text
};

const std::array<Target, 11> targets = {{
    {3, [](Modbus& m, const RequestOptions& o) { return to_record_text(m.read_registers(1, 0, 3, o)); }},
    {5,
     [](Modbus& m, const RequestOptions& o) {
         m.write_single_coil(1, 1, "ON", std::nullopt, o);
         return std::string();
     }},
    {6,
     [](Modbus& m, const RequestOptions& o) {
         m.write_register(1, 1, 2, o);
         return std::string();
     }},
    {16,
     [](Modbus& m, const RequestOptions& o) {
         m.write_registers(1, 1, std::vector<long>{1, 2}, o);
         return std::string();
     }},
    {8, [](Modbus& m, const RequestOptions& o) { return to_record_text(long{m.query_data(1, 83, o)}); }},
    {8, [](Modbus& m, const RequestOptions& o) { return to_record_text(long{m.diag_read(1, 14, o)}); }},
    {11, [](Modbus& m, const RequestOptions& o) { return to_record_text(m.get_comm_event_counter(1, o)); }},
    {12, [](Modbus& m, const RequestOptions& o) { return to_record_text(m.get_comm_event_log(1, o)); }},
    {17, [](Modbus& m, const RequestOptions& o) { return to_record_text(m.report_server_id(1, o)); }},
    {43, [](Modbus& m, const RequestOptions& o) { return to_record_text(m.read_device_id(1, 2, 0, o)); }},
    {43, [](Modbus& m, const RequestOptions& o) { return to_record_text(m.read_device_id(1, 4, 0x80, o)); }},
}};

void exchange(const Target& target, const Bytes& reply, const RequestOptions& opts) {
    auto owned = std::make_unique<ScriptedPort>();
    ScriptedPort& line = *owned;
    Modbus link(std::nullopt, 19200, 0.1, "even", 0.001, std::move(owned));
    link.open("fuzz");
    // the console lines of every record are made from device bytes too
    link.register_feedback_handler([](const Feedback& f) { (void)feedback_lines(f); });
    // split the reply so that fast and legacy reception meet gaps
    const std::size_t half = reply.size() / 2;
    line.reply({{0, Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(half))},
                {0.0015, Bytes(reply.begin() + static_cast<std::ptrdiff_t>(half), reply.end())}});
    try {
        (void)target.call(link, opts);
    } catch (const core::IoError&) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const Target& target = targets[data[0] % targets.size()];
    const RequestOptions opts{std::nullopt, (data[0] & 0x80) ? "legacy" : "fast", std::nullopt};
    const Bytes raw(data + 1, data + size);
    exchange(target, raw, opts);

    Bytes sealed{1, target.function};
    sealed.insert(sealed.end(), raw.begin(), raw.end());
    exchange(target, testing::with_crc(sealed), opts);
    return 0;
}
