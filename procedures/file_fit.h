// Whether a settings, access rights or table file was made for a device
// kind, judged before anything is sent. A file's members are names: one that
// names a register, command or table right the kind lacks, or a member set
// that is exactly another kind's and so lacks some of this kind's, shows a
// file made for another kind, whose values would land where they do not
// belong. A table file is refused by a kind without that table, and an
// energy table by a kind whose flashes cannot carry its energies: the same
// members count hundredths of a joule on one kind and joules on another.
//
//   const procedures::FileFit fit = procedures::file_fit(object, FileKind::Settings, device.kind());
//   if (!fit) logging::error("Error while loading Json file: " + fit.refusal(path));
#pragma once
#include <string>
#include <vector>

#include "configs/file_kinds.h"
#include "configs/json_text.h"
#include "devices/device_kind.h"

namespace procedures {

struct FileFit {
    enum class Misfit {
        none,
        no_such_table,          // the kind keeps no table of the file's kind
        unknown_members,        // members naming nothing of the kind
        another_kinds_members,  // exactly another kind's members, lacking some of this kind's
        energies_too_high,      // energies above the kind's highest flash energy
    };
    Misfit misfit = Misfit::none;
    const devices::DeviceKind* kind = nullptr;   // the kind checked against
    const devices::DeviceKind* other = nullptr;  // another_kinds_members: whose members they are
    // The members that do not fit: unknown ones and too high energies in
    // file order, lacking ones in map order.
    std::vector<std::string> members;
    std::string detail;  // what follows "does not fit a {kind}: "

    explicit operator bool() const { return misfit == Misfit::none; }
    // "Ze-DAD Settings - example.json does not fit a Ri-ZE 2.x: LED_CURRENT[0], …",
    // with the file's base name and at most the first three members.
    std::string refusal(const std::string& path) const;
};

// A file's members (a CHECKSUM member is not one) against `kind`. A kind
// with an energy table must carry its highest flash energy and a
// FLASH_ENERGY register in joules, else this is a core::ValueError.
FileFit file_fit(const configs::Json& file, configs::FileKind file_kind, const devices::DeviceKind& kind);

// file_fit, failing with core::ValueError(refusal(path)) on a misfit: for
// readers that report every reason to refuse a file the same way.
void require_fit(const configs::Json& file, configs::FileKind file_kind, const devices::DeviceKind& kind,
                 const std::string& path);

}  // namespace procedures
