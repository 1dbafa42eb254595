// libmodbus acting as an independent RTU slave on the master side of a pty,
// served from a thread of its own. Our link opens slave_path() like any
// serial port; libmodbus never touches the slave side's settings.
#pragma once
#include "trov_modbus/testing/pty_pair.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

typedef struct _modbus modbus_t;
typedef struct _modbus_mapping_t modbus_mapping_t;

namespace trov_modbus::testing {

class LibmodbusSlave {
public:
    // Holding registers and coils 0 .. size-1; register n holds n at start.
    explicit LibmodbusSlave(int slave_id = 1, int size = 1024);
    ~LibmodbusSlave();
    LibmodbusSlave(const LibmodbusSlave&) = delete;
    LibmodbusSlave& operator=(const LibmodbusSlave&) = delete;

    const std::string& path() const { return pty_.slave_path(); }
    PtyPair& pty() { return pty_; }

    std::uint16_t holding_register(int addr);
    void set_holding_register(int addr, std::uint16_t value);
    bool coil(int addr);
    // Requests answered so far.
    long served() const { return served_; }

private:
    void serve();

    PtyPair pty_;
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    std::mutex mutex_;
    std::atomic<bool> stop_{false};
    std::atomic<long> served_{0};
    std::thread thread_;
};

}  // namespace trov_modbus::testing
