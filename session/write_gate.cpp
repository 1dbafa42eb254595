/*
 * Applies the kind check's verdict to a job's use. needs_check says when the session must renew
 * the verdict first, and decide turns a verdict into either an allowed answer or a refusal line.
 * The refusal line joins the verdict text with what the job would have done.
 */
#include "session/write_gate.h"

#include "devices/device.h"
#include "procedures/device_check.h"

namespace session {

namespace {

using devices::KindVerdict;

// What a refused job of this use would have done.
const char* nothing_done(Use use) {
    switch (use) {
        case Use::checked_read: return "nothing is read";
        case Use::program: return "nothing is programmed";
        // Write lands here. Read never gets here, because decide lets it through before it can be
        // refused.
        default: return "nothing is written";
    }
}

GateAnswer refuse(std::string why) { return {false, std::move(why)}; }

}  // namespace

const char* use_name(Use use) {
    switch (use) {
        case Use::read: return "read";
        case Use::checked_read: return "checked read";
        case Use::write: return "write";
        case Use::program: return "program";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

bool needs_check(Use use, const Verdict& verdict) {
    if (use == Use::read) return false;
    const KindVerdict v = verdict.check.verdict;
    // For example, a fresh "matches" needs no check, but a fresh "cannot tell" does, so it is
    // renewed before every job that does more than read.
    return !verdict.fresh || v == KindVerdict::unchecked || v == KindVerdict::cannot_tell;
}

GateAnswer decide(Use use, const devices::KindCheck& check, const devices::Device& device) {
    if (use == Use::read) return {};
    const std::string at = "Device at address " + std::to_string(device.modbus_addr());
    switch (check.verdict) {
        case KindVerdict::matches: return {};
        case KindVerdict::other_kind:
            // A forced other kind passes writes and programming. A checked read on it is refused
            // with the verdict text alone, without a "nothing is" tail.
            if (check.forced && use != Use::checked_read) return {};
            return refuse(procedures::verdict_text(check, device));
        case KindVerdict::bootloader:
            if (use == Use::program) return {};
            if (use == Use::checked_read)
                return refuse(at +
                              " is in its bootloader: nothing can be read from it until its firmware is programmed");
            return refuse(at + " is in its bootloader: nothing is written until its firmware is programmed");
        case KindVerdict::unchecked:
        case KindVerdict::cannot_tell: break;
    }
    // A copy, so the caller's check stays as it is. An unchecked verdict is reported as "cannot
    // tell" because "it was not checked", giving for example "…; nothing is programmed".
    devices::KindCheck unknown = check;
    if (unknown.verdict == KindVerdict::unchecked) {
        unknown.verdict = KindVerdict::cannot_tell;
        unknown.reason = "it was not checked";
    }
    return refuse(procedures::verdict_text(unknown, device) + "; " + nothing_done(use));
}

}  // namespace session
