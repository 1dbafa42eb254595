// Link and serial-port error classes. All are input/output errors, so one
// `catch (const core::IoError&)` handles a port failure and a bad reply alike.
// what() is the message shown to the user; class_name() the class name shown
// beside it.
#pragma once
#include "core/errors.h"

namespace trov_modbus {

// Base of every link error; the firmware loader raises it for its own
// protocol failures.
class ModbusError : public core::IoError {
public:
    using IoError::IoError;
    const char* class_name() const noexcept override { return "ModbusError"; }
};

// The device answered with an exception reply (codes other than 1 to 3).
class SlaveExceptionError : public ModbusError {
public:
    using ModbusError::ModbusError;
    const char* class_name() const noexcept override { return "SlaveExceptionError"; }
};

// Exception reply with code 1, 2 or 3: the request itself was refused.
class IllegalRequestError : public SlaveExceptionError {
public:
    using SlaveExceptionError::SlaveExceptionError;
    const char* class_name() const noexcept override { return "IllegalRequestError"; }
};

// Groups the failures the master detects on its own.
class MasterReportedError : public ModbusError {
public:
    using ModbusError::ModbusError;
    const char* class_name() const noexcept override { return "MasterReportedError"; }
};

// Nothing came back within the time-out.
class NoResponseError : public MasterReportedError {
public:
    using MasterReportedError::MasterReportedError;
    const char* class_name() const noexcept override { return "NoResponseError"; }
};

// A request was begun while another was still waiting for its reply (from
// a handler that ran inside that request): it is refused, never sent.
class LinkBusyError : public MasterReportedError {
public:
    using MasterReportedError::MasterReportedError;
    const char* class_name() const noexcept override { return "LinkBusyError"; }
};

// Something came back but is not an acceptable reply.
class InvalidResponseError : public MasterReportedError {
public:
    using MasterReportedError::MasterReportedError;
    const char* class_name() const noexcept override { return "InvalidResponseError"; }
};

// The serial port itself failed: no such port, port busy, closed port...
class SerialPortError : public core::IoError {
public:
    using IoError::IoError;
    const char* class_name() const noexcept override { return "SerialPortError"; }
};

}  // namespace trov_modbus
