// The device loader's "Program All": BT firmware, then the whole
// configuration, then HT firmware, each step run only when its side is ready
// for the folder now chosen, and the sequence stopped at the first step that
// fails. Its lines: "Starting Program All sequence", each step's title,
// "Program All sequence failed: {reason}" or, after every step succeeded,
// "Program All sequence completed successfully".
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devices/device.h"
#include "procedures/outcome.h"

namespace procedures {

struct SequenceStep {
    std::string title;  // info, before the step ("Step 1: Programming BT firmware")
    // Why the step cannot run now (no file of its side for this folder); none: ready.
    std::function<std::optional<std::string>()> not_ready;
    std::function<Outcome()> run;
};

// The titles of the three steps, in their order.
const std::vector<std::string>& program_all_titles();

// Runs the steps in order with a 1 s wait (the driver's) between two. A
// step's failure, whether or not it logged it, ends the sequence with
// "Program All sequence failed: {its message}"; the later steps do not run.
// Also "[Events]" at the end, so that the link's events show again
// whatever a step left muted.
Outcome run_sequence(devices::Device& device, const std::vector<SequenceStep>& steps);

}  // namespace procedures
