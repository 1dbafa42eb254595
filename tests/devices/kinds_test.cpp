// The kind list: every kind says what a kind must say, and a kind that
// forgets a field is refused, naming what it forgot.
#include "devices/kinds.h"

#include "core/errors.h"
#include "devices/device.h"
#include "devices/zedad_map.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Walks the registered kinds, checking each passes check_kind, has an id no other kind uses, is
// found again by kind_by_id, and builds a driver that reports the same kind.
TEST(Kinds, EveryKindIsCompleteAndHasItsOwnId) {
    std::set<std::string> ids;
    for (const devices::DeviceKind* kind : devices::all_kinds()) {
        SCOPED_TRACE(kind->id);
        EXPECT_NO_THROW(devices::check_kind(*kind));
        EXPECT_TRUE(ids.insert(kind->id).second);
        EXPECT_EQ(&devices::kind_by_id(kind->id), kind);
        // Its driver is of its kind.
        const std::unique_ptr<devices::Device> driver = kind->make_driver(nullptr, 1, std::nullopt);
        EXPECT_EQ(&driver->kind(), kind);
    }
    // An id that no registered kind carries throws instead of returning a fallback kind.
    EXPECT_THROW(devices::kind_by_id("ZeDAD"), core::ValueError);
}

// Each case breaks one field of an otherwise complete kind and expects add_kind to refuse it with
// a message quoting the id, the word "lacks" and the missing item.
TEST(Kinds, AKindThatForgetsAFieldIsRefusedByName) {
    // clang-format off
    const struct {
        void (*forget)(devices::DeviceKind&);
        const char* named;
    } cases[] = {
        {[](devices::DeviceKind& k) { k.make_driver = nullptr; }, "a driver maker"},
        {[](devices::DeviceKind& k) { k.config_device.clear(); }, "the DEVICE name"},
        {[](devices::DeviceKind& k) { k.sw_id_register = "NO_SUCH_ID"; }, "(\"NO_SUCH_ID\")"},
        {[](devices::DeviceKind& k) { k.bootloader_flag.clear(); }, "a flag of its flag table"},
        {[](devices::DeviceKind& k) { k.expected_values.push_back({{"HW_REVISION"}, {1}}); }, "register HW_REVISION"},
        {[](devices::DeviceKind& k) { k.layout.current_size = 0; }, "a place for each of its tables"},
        {[](devices::DeviceKind& k) { k.firmware = {}; }, "its firmware texts"},
        {[](devices::DeviceKind& k) { std::erase_if(k.registers, [](const auto& r) { return r.name == "MODBUS_ADDRESS"; }); },
         "register MODBUS_ADDRESS in its map"},
    };
    // clang-format on
    for (const auto& c : cases) {
        devices::DeviceKind kind = devices::zedad_kind();
        // Renaming is needed because the copied id is already taken, and keeping it would make
        // add_kind refuse for that reason instead of for the broken field.
        kind.id = "forgetful";
        c.forget(kind);
        try {
            devices::add_kind(kind);
            ADD_FAILURE() << c.named << ": accepted";
        } catch (const core::ValueError& e) {
            EXPECT_NE(std::string(e.what()).find("\"forgetful\" lacks"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
    // A refused kind must not be left in the list.
    for (const devices::DeviceKind* kind : devices::all_kinds()) EXPECT_NE(kind->id, "forgetful");
}

// zedad_kind's own id is already registered, so adding it a second time is refused.
TEST(Kinds, AnIdIsTakenOnce) { EXPECT_THROW(devices::add_kind(devices::zedad_kind()), core::ValueError); }

}  // namespace
