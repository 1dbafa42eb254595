#include "trov_modbus/testing/libmodbus_slave.h"

#include "core/errors.h"

#include <modbus/modbus.h>
#include <poll.h>

namespace trov_modbus::testing {

LibmodbusSlave::LibmodbusSlave(int slave_id, int size) {
    // The device name is never opened: the context works on our pty master.
    ctx_ = modbus_new_rtu("/dev/null", 19200, 'E', 8, 1);
    map_ = modbus_mapping_new(size, 0, size, 0);
    if (!ctx_ || !map_) throw core::IoError("libmodbus: out of memory");
    modbus_set_slave(ctx_, slave_id);
    modbus_set_socket(ctx_, pty_.master_fd());
    for (int i = 0; i < size; ++i) map_->tab_registers[i] = static_cast<std::uint16_t>(i);
    thread_ = std::thread([this] { serve(); });
}

LibmodbusSlave::~LibmodbusSlave() {
    stop_ = true;
    thread_.join();
    modbus_mapping_free(map_);
    modbus_free(ctx_);  // the descriptor belongs to the pty pair
}

void LibmodbusSlave::serve() {
    std::uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    pollfd pfd{pty_.master_fd(), POLLIN, 0};
    while (!stop_) {
        if (::poll(&pfd, 1, 20) <= 0 || !(pfd.revents & POLLIN)) continue;
        const int length = modbus_receive(ctx_, query);
        if (length <= 0) continue;  // not for us, or a broken frame: libmodbus flushed it
        std::lock_guard lock(mutex_);
        modbus_reply(ctx_, query, length, map_);
        ++served_;
    }
}

std::uint16_t LibmodbusSlave::holding_register(int addr) {
    std::lock_guard lock(mutex_);
    return map_->tab_registers[addr];
}

void LibmodbusSlave::set_holding_register(int addr, std::uint16_t value) {
    std::lock_guard lock(mutex_);
    map_->tab_registers[addr] = value;
}

bool LibmodbusSlave::coil(int addr) {
    std::lock_guard lock(mutex_);
    return map_->tab_bits[addr] != 0;
}

}  // namespace trov_modbus::testing
