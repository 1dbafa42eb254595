// The simulator's registry: every kind the program knows has a profile
// under its id, made from that kind's own record.
#include "sim/kind_profile.h"

#include "core/errors.h"
#include "devices/kinds.h"

#include <gtest/gtest.h>

TEST(Profiles, EveryKindHasOneUnderItsId) {
    for (const devices::DeviceKind* kind : devices::all_kinds()) {
        SCOPED_TRACE(kind->id);
        const sim::KindProfile* profile = nullptr;
        ASSERT_NO_THROW(profile = &sim::profile_of(kind->id)) << "no simulator profile for this kind";
        EXPECT_EQ(profile->map, kind);
        EXPECT_EQ(profile->display_name, kind->name);
        EXPECT_EQ(profile->processors().size(), kind->two_processors() ? 2u : 1u);
    }
    EXPECT_THROW(sim::add_profile(sim::profile_of("zedad")), core::ValueError);
}
