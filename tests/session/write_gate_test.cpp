// What each verdict lets each use do, as one table.
#include "configs/configurations.h"
#include "configs/device_factory.h"
#include "devices/device.h"
#include "devices/kinds.h"
#include "session/write_gate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using devices::KindVerdict;
using session::Use;

// An other_kind verdict names the Ri-ZE 2.x as the other kind, and cannot_tell carries "it does
// not answer". These are the words the expected refusals quote.
devices::KindCheck verdict(KindVerdict v, bool forced = false) {
    devices::KindCheck c;
    c.verdict = v;
    c.forced = forced;
    if (v == KindVerdict::other_kind) c.other = &devices::kind_by_id("rize2");
    if (v == KindVerdict::cannot_tell) c.reason = "it does not answer";
    return c;
}

TEST(WriteGate, EachVerdictAgainstEachUse) {
    // No link is given: the gate is decided from the verdict, the use and the driver alone, with
    // no port.
    std::unique_ptr<devices::Device> zedad = configs::create_device(configs::zedad_customer_config(), nullptr);
    // The refusals in the table are built from these prefixes, so each case checks the full text
    // the session would show.
    const std::string other = "Device at address 1 is not a Ze-DAD: it answers like a Ri-ZE 2.x";
    const std::string silent = "Cannot tell whether the device at address 1 is a Ze-DAD: it does not answer; ";
    const std::string boot = "Device at address 1 is in its bootloader: ";
    const struct {
        KindVerdict verdict;
        bool forced;
        Use use;
        std::string refusal;  // empty: allowed
    } cases[] = {
        {KindVerdict::matches, false, Use::read, ""},
        {KindVerdict::matches, false, Use::checked_read, ""},
        {KindVerdict::matches, false, Use::write, ""},
        {KindVerdict::matches, false, Use::program, ""},
        {KindVerdict::other_kind, false, Use::read, ""},
        {KindVerdict::other_kind, false, Use::checked_read, other},
        {KindVerdict::other_kind, false, Use::write, other},
        {KindVerdict::other_kind, false, Use::program, other},
        // Forcing writes and programs; a file is never made of another kind.
        {KindVerdict::other_kind, true, Use::write, ""},
        {KindVerdict::other_kind, true, Use::program, ""},
        {KindVerdict::other_kind, true, Use::checked_read, other},
        {KindVerdict::bootloader, false, Use::read, ""},
        {KindVerdict::bootloader, false, Use::program, ""},
        {KindVerdict::bootloader, false, Use::write, boot + "nothing is written until its firmware is programmed"},
        {KindVerdict::bootloader, false, Use::checked_read,
         boot + "nothing can be read from it until its firmware is programmed"},
        {KindVerdict::cannot_tell, false, Use::read, ""},
        {KindVerdict::cannot_tell, false, Use::write, silent + "nothing is written"},
        {KindVerdict::cannot_tell, false, Use::program, silent + "nothing is programmed"},
        {KindVerdict::cannot_tell, false, Use::checked_read, silent + "nothing is read"},
        // Forcing never lets "cannot tell" through.
        {KindVerdict::cannot_tell, true, Use::write, silent + "nothing is written"},
        {KindVerdict::unchecked, false, Use::write,
         "Cannot tell whether the device at address 1 is a Ze-DAD: it was not checked; nothing is written"},
    };
    // A row is allowed exactly when its refusal is empty, and a refused row must match its text in
    // full.
    for (const auto& c : cases) {
        // The verdict shows as its enum's integer value in the trace.
        SCOPED_TRACE(std::to_string(static_cast<int>(c.verdict)) + (c.forced ? " forced, " : ", ") +
                     session::use_name(c.use));
        const session::GateAnswer answer = session::decide(c.use, verdict(c.verdict, c.forced), *zedad);
        EXPECT_EQ(answer.allowed, c.refusal.empty());
        EXPECT_EQ(answer.refusal, c.refusal);
    }
}

TEST(WriteGate, AVerdictIsRenewedBeforeAnythingButAReadWhenItNoLongerHoldsOrCouldNotTell) {
    // Whether a job's use needs the kind checked again, given the last verdict and whether it is
    // still fresh.
    const struct {
        KindVerdict verdict;
        bool fresh;
        Use use;
        bool check;
    } cases[] = {
        {KindVerdict::matches, true, Use::write, false},          {KindVerdict::matches, false, Use::write, true},
        {KindVerdict::matches, false, Use::read, false},          {KindVerdict::other_kind, true, Use::write, false},
        {KindVerdict::cannot_tell, true, Use::write, true},       {KindVerdict::cannot_tell, true, Use::read, false},
        {KindVerdict::unchecked, false, Use::checked_read, true}, {KindVerdict::bootloader, true, Use::program, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.verdict)) + (c.fresh ? " fresh, " : " stale, ") +
                     session::use_name(c.use));
        // The second argument is built from a verdict and its freshness flag, in that order.
        EXPECT_EQ(session::needs_check(c.use, {verdict(c.verdict), c.fresh}), c.check);
    }
}

}  // namespace
