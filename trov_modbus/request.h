// One request's fields before they become a frame: validation and assembly.
#pragma once
#include "trov_modbus/bytes.h"
#include "trov_modbus/request_options.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace trov_modbus {

// `data` of functions 5 and 6 is one word, of 16 a list; none otherwise.
using RequestData = std::variant<std::monostate, long, std::vector<long>>;

struct Request {
    long device_addr = 0;
    int instr = 0;
    std::optional<long> reg_addr;
    std::optional<long> nb_reg;
    std::optional<long> value;
    RequestData data;
    std::optional<long> subfunction;
    std::optional<long> mei_type;
    std::optional<long> idcode;
    std::optional<long> object_id;
};

struct Exchange {
    Bytes sent;                  // the frame as built, before line faults
    std::optional<Bytes> reply;  // none for a broadcast
    // Keeps the link busy until the reply has been decoded and reported.
    std::shared_ptr<void> in_flight;
};

// The value error of the first invalid argument, in the order users know the
// messages from; nothing is sent then.
void validate_request(const Request& req, const RequestOptions& opts);

// Address, function code and fields, without CRC. Unknown function codes and
// sub-functions are value errors.
Bytes assemble_request(const Request& req);

// The fault names the link can inject.
bool is_known_hack(const std::string& hack);

}  // namespace trov_modbus
