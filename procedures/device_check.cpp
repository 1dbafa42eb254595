/*
 * Decides whether the device on the bus is of the kind it is driven as. kind_probe_addresses picks
 * a few setting addresses that separate the known kinds. check_device reads the software id, stops
 * at a bootloader, then reads each probe address and matches the pattern of answered and refused
 * reads against each kind's signature. start_device runs this after the link rate check and stores
 * the result in Device::kind_check, which say_verdict, force_kind and verdict_text then read.
 */
#include "procedures/device_check.h"

#include "devices/device.h"
#include "devices/kinds.h"
#include "logging/logging.h"
#include "procedures/speed_recovery.h"
#include "trov_modbus/errors.h"
#include "trov_modbus/modbus.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace procedures {

namespace {

using devices::DeviceKind;

// Every setting address of any of the kinds, ascending.
std::set<int> setting_addresses(const std::vector<const DeviceKind*>& kinds) {
    // A set keeps addresses unique and ascending, so a setting shared by several kinds is one
    // candidate and the search walks candidates in a fixed order.
    std::set<int> addresses;
    for (const DeviceKind* kind : kinds)
        for (const devices::RegisterDef& r : kind->registers)
            if (kind->setting_at(r.address)) addresses.insert(r.address);
    return addresses;
}

bool has(const DeviceKind& kind, int address) { return kind.setting_at(address) != nullptr; }

// Which probes a device of the kind would answer.
std::vector<bool> signature(const DeviceKind& kind, const std::vector<int>& probes) {
    std::vector<bool> answered;
    // Entry i is true when the kind has probe i as a setting, the same order check_device records
    // its reads in, so the two vectors compare element for element.
    for (const int a : probes) answered.push_back(has(kind, a));
    return answered;
}

void log_identification(devices::Device& device) {
    // A failure here costs only a debug line: the identification goes to the log and never changes
    // the verdict.
    try {
        const std::optional<trov_modbus::DeviceIdentification> id =
            device.modbus_link->read_device_id(device.modbus_addr());
        if (id) logging::debug("Device identification: " + trov_modbus::to_record_text(*id));
    } catch (const core::IoError& e) {
        logging::debug(std::string("No device identification: ") + e.what());
    }
}

devices::KindCheck cannot_tell(std::string software_id, std::string reason) {
    devices::KindCheck check;
    check.verdict = devices::KindVerdict::cannot_tell;
    check.software_id = std::move(software_id);
    check.reason = std::move(reason);
    return check;
}

}  // namespace

std::vector<int> kind_probe_addresses(const std::vector<const DeviceKind*>& kinds) {
    const std::set<int> candidates = setting_addresses(kinds);
    // Pairs of kinds no chosen address tells apart yet.
    std::vector<std::pair<const DeviceKind*, const DeviceKind*>> open;
    // Every unordered pair of distinct kinds starts open; n kinds give n(n-1)/2 pairs, e.g. 3
    // kinds give 3.
    for (std::size_t i = 0; i < kinds.size(); ++i)
        for (std::size_t j = i + 1; j < kinds.size(); ++j) open.emplace_back(kinds[i], kinds[j]);
    auto splits = [](int a, const std::pair<const DeviceKind*, const DeviceKind*>& pair) {
        return has(*pair.first, a) != has(*pair.second, a);
    };
    std::vector<int> chosen;
    // Greedy: each round takes the candidate splitting the most open pairs, the lowest address on
    // a tie since only a larger count replaces best. Kinds A{1,2}, B{1}, C{2}: address 1 splits
    // A–C and B–C, address 2 splits A–B and B–C; 1 wins the tie, leaving A–B, which 2 then splits.
    for (;;) {
        int best = -1;
        std::size_t best_count = 0;
        for (const int a : candidates) {
            const auto count = static_cast<std::size_t>(
                std::count_if(open.begin(), open.end(), [&](const auto& pair) { return splits(a, pair); }));
            if (count > best_count) best = a, best_count = count;
        }
        // Stops when no candidate splits a remaining pair: all are split, or the rest have
        // identical settings and stay alike.
        if (best_count == 0) break;
        chosen.push_back(best);
        std::erase_if(open, [&](const auto& pair) { return splits(best, pair); });
    }
    // A device that refuses none of them cannot be told from one that
    // answers every address: each kind must refuse at least one.
    for (const DeviceKind* kind : kinds) {
        // A kind that already refuses one chosen address needs nothing more.
        if (std::any_of(chosen.begin(), chosen.end(), [&](int a) { return !has(*kind, a); })) continue;
        const auto lacking = std::find_if(candidates.begin(), candidates.end(), [&](int a) { return !has(*kind, a); });
        // A kind having every candidate address gets nothing added, so it may refuse none of the
        // probes.
        if (lacking != candidates.end()) chosen.push_back(*lacking);
    }
    // Sorted so the probes are read in ascending address order.
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

devices::KindCheck check_device(devices::Device& device) {
    const DeviceKind& kind = device.kind();
    std::string software_id;
    try {
        // Read before any probe; a failure returns with no software id and no probe read.
        software_id = device.get_str(kind.sw_id_register);
    } catch (const core::IoError& e) {
        return cannot_tell({}, std::string("it did not give its software id: ") + e.what());
    }
    log_identification(device);
    // A software id containing "Boot" ends the check before the probes, since a device in its
    // bootloader refuses most reads and its refusals would say nothing of its kind.
    if (software_id.find("Boot") != std::string::npos) {
        devices::KindCheck check;
        check.verdict = devices::KindVerdict::bootloader;
        check.software_id = software_id;
        return check;
    }

    const std::vector<const DeviceKind*>& kinds = devices::all_kinds();
    const std::vector<int> probes = kind_probe_addresses(kinds);
    std::vector<bool> answered;
    for (const int a : probes) {
        try {
            // Only whether the read succeeds matters; the values are discarded.
            device.read_registers(a, 1);
            answered.push_back(true);
        } catch (const trov_modbus::IllegalRequestError&) {
            answered.push_back(false);
        } catch (const core::IoError& e) {
            return cannot_tell(software_id, std::string("it did not answer a read of register ") + std::to_string(a) +
                                                ": " + e.what());
        }
    }
    // A device answering every probe is not taken as a match; it is reported as undecidable.
    if (std::find(answered.begin(), answered.end(), false) == answered.end())
        return cannot_tell(software_id, "it refuses no read");

    devices::KindCheck check;
    check.software_id = software_id;
    // The device's own kind is tried first, so when another kind shares the same signature the
    // verdict is still a match.
    if (signature(kind, probes) == answered) {
        check.verdict = devices::KindVerdict::matches;
        return check;
    }
    // The first other kind in all_kinds order with the same signature is named.
    for (const DeviceKind* other : kinds)
        if (other != &kind && signature(*other, probes) == answered) {
            check.verdict = devices::KindVerdict::other_kind;
            check.other = other;
            return check;
        }
    return cannot_tell(software_id, "it answers like no kind this program knows");
}

std::string verdict_text(const devices::KindCheck& check, const devices::Device& device) {
    const std::string device_at = "Device at address " + std::to_string(device.modbus_addr());
    const std::string& name = device.kind().name;
    switch (check.verdict) {
        case devices::KindVerdict::matches: return device_at + " is a " + name;
        case devices::KindVerdict::other_kind:
            return device_at + " is not a " + name + ": it answers like a " + check.other->name;
        case devices::KindVerdict::bootloader: return "Device is in its bootloader: program its firmware";
        case devices::KindVerdict::unchecked: return device_at + " was not checked";
        // cannot_tell breaks out so the sentence carrying the reason is built after the switch.
        case devices::KindVerdict::cannot_tell: break;
    }
    return "Cannot tell whether the device at address " + std::to_string(device.modbus_addr()) + " is a " + name +
           ": " + check.reason;
}

void say_verdict(const devices::Device& device) {
    const devices::KindCheck& check = device.kind_check;
    switch (check.verdict) {
        case devices::KindVerdict::unchecked:
        case devices::KindVerdict::matches: return;
        case devices::KindVerdict::other_kind: logging::error(verdict_text(check, device)); return;
        case devices::KindVerdict::bootloader:
        case devices::KindVerdict::cannot_tell: logging::warning(verdict_text(check, device)); return;
    }
}

void force_kind(devices::Device& device) {
    devices::KindCheck& check = device.kind_check;
    // Only an other_kind verdict can be forced, and only once: a second call logs nothing.
    if (check.verdict != devices::KindVerdict::other_kind || check.forced) return;
    check.forced = true;
    logging::warning(verdict_text(check, device) + ": going on as asked (--force)");
}

const devices::KindCheck& start_device(devices::Device& device) {
    // A device silent at the link rate gets cannot_tell with no software id and check_device is
    // not run; either way the verdict is stored on the device before it is returned.
    device.kind_check = answers_at_link_rate(device) ? check_device(device) : cannot_tell({}, "it does not answer");
    return device.kind_check;
}

}  // namespace procedures
