/*
 * Runs a list of steps as one Program All sequence, stopping at the first failure and logging the
 * overall result.
 */
#include "procedures/program_all.h"

#include "logging/logging.h"

namespace procedures {

namespace {

constexpr double between_steps = 1.0;

}  // namespace

const std::vector<std::string>& program_all_titles() {
    static const std::vector<std::string> titles = {
        "Step 1: Programming BT firmware", "Step 2: Programming all settings", "Step 3: Programming HT firmware"};
    return titles;
}

Outcome run_sequence(devices::Device& device, const std::vector<SequenceStep>& steps) {
    logging::info("Starting Program All sequence");
    Outcome outcome;
    // The outcome test stops the loop after a failure; a pause of between_steps comes between
    // steps, never before the first.
    for (std::size_t i = 0; i < steps.size() && outcome; ++i) {
        if (i > 0) device.sleep(between_steps);
        const SequenceStep& step = steps[i];
        logging::info(step.title);
        if (step.not_ready) {
            // A reason skips the step's run and becomes an unreported failure with that reason as
            // its message.
            if (const std::optional<std::string> reason = step.not_ready()) {
                outcome = Outcome::failure(nullptr, *reason, false);
                break;
            }
        }
        try {
            outcome = step.run();
        } catch (const std::exception&) {
            outcome = Outcome::failure_from_current(false);
        }
    }
    if (outcome) logging::info("Program All sequence completed successfully");
    else logging::error("Program All sequence failed: " + outcome.message());
    logging::info("[Events]");
    // A failure comes back marked reported, since the line above has logged it; an empty step list
    // succeeds.
    return outcome.ok() ? outcome : Outcome::failure(outcome.error(), outcome.message(), true);
}

}  // namespace procedures
