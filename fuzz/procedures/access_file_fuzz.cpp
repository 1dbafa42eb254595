// Any byte string as an access rights file, on every device kind: read by
// the access-rights editor and by the kind's settings loader. Either it is
// no JSON object and is refused, or
// - the editor changes only flags that one of its boxes shows, logs one
//   line per problem it counts, and what it then saves loads back into the
//   same flags without a problem;
// - the loader's bitmap has the map's size, grants only rights it has a
//   box for, and names every refused member in a "Failed to load" line.
#include "configs/json_text.h"
#include "core/errors.h"
#include "devices/access_map.h"
#include "devices/device.h"
#include "devices/kinds.h"
#include "logging/logging.h"
#include "procedures/access_rights.h"
#include "procedures/loader_shapes.h"
#include "procedures/settings_files.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

class CountingHandler : public logging::Handler {
public:
    int errors = 0;

protected:
    void emit(const logging::Record& record) override {
        if (record.levelno >= logging::ERROR) ++errors;
    }
};

struct Kind {
    std::unique_ptr<devices::Device> device;
    const procedures::LoaderShape* shape;
};

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = [] {
        std::vector<Kind> k;
        for (const devices::DeviceKind* kind : devices::all_kinds())
            k.push_back({kind->make_driver(nullptr, 1, std::nullopt), &procedures::loader_shape(*kind)});
        return k;
    }();
    return all;
}

CountingHandler& counter() {
    static const std::shared_ptr<CountingHandler> handler = [] {
        auto h = std::make_shared<CountingHandler>();
        logging::logger().add_handler(h);
        logging::logger().set_level(logging::ERROR);
        return h;
    }();
    return *handler;
}

std::set<int> box_bits(const procedures::AccessRights& rights) {
    std::set<int> bits;
    for (const auto* boxes : {&rights.register_boxes(), &rights.command_boxes()})
        for (const procedures::AccessBox& box : *boxes)
            if (box.bit) bits.insert(*box.bit);
    return bits;
}

bool only_bits(const std::vector<std::uint16_t>& bitmap, const std::set<int>& allowed, bool set_value) {
    for (std::size_t w = 0; w < bitmap.size(); ++w)
        for (int b = 0; b < 16; ++b) {
            const int bit = static_cast<int>(w) * 16 + b;
            if (devices::granted(bitmap, bit) == set_value && !allowed.contains(bit)) return false;
        }
    return true;
}

void editor(const devices::Device& device, const configs::Json& file) {
    procedures::AccessRights rights(device);
    const std::set<int> bits = box_bits(rights);
    // Start from every flag set, so that a load clearing a flag no box
    // shows is seen as well as one setting it.
    for (int bit = 0; bit < 16 * static_cast<int>(rights.bitmap().size()); ++bit) rights.set_flag(bit, true);
    const std::size_t words = rights.bitmap().size();

    const int before = counter().errors;
    const int problems = rights.load_file(file);
    require(counter().errors - before == problems);
    require(rights.bitmap().size() == words);
    require(only_bits(rights.bitmap(), bits, false));

    procedures::AccessRights again(device);
    const int reload_problems = again.load_file(rights.to_file());
    require(reload_problems == 0);
    for (int bit : bits) require(again.flag(bit) == rights.flag(bit));
}

void loader(const devices::Device& device, const procedures::LoaderShape& shape, const configs::Json& file) {
    const procedures::AccessRights boxes(device);
    std::set<int> bits = box_bits(boxes);
    const devices::AccessMap map(device);
    for (const procedures::TableRight& t : shape.table_rights) bits.insert((map.*t.bit)());

    const procedures::AccessPlan plan = procedures::access_plan(device, shape, file);
    require(plan.bitmap.size() == static_cast<std::size_t>(map.words()));
    require(only_bits(plan.bitmap, bits, true));
    for (const std::string& problem : plan.problems) require(problem.rfind("Failed to load ", 0) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    counter();
    configs::Json file;
    try {
        file = configs::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const core::ValueError&) {
        return 0;
    }
    if (!file.is_object()) return 0;
    for (const Kind& kind : kinds()) {
        editor(*kind.device, file);
        loader(*kind.device, *kind.shape, file);
    }
    return 0;
}
