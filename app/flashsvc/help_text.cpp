/*
 * Builds a command's usage text from its CLI11 options, and a help formatter that lists each
 * subcommand by that usage line instead of its bare name.
 */
#include "help_text.h"

#include <sstream>

namespace flashsvc {

std::string command_usage(const CLI::App& command) {
    std::string operands;
    std::string options;
    for (const CLI::Option* o : command.get_options()) {
        if (o == command.get_help_ptr()) continue;
        if (o->nonpositional()) {
            const std::string name = o->get_name();
            const std::string value = o->get_type_name();
            // An option that takes a value shows its type name, as in "[--config TEXT]"; a flag
            // shows just its name.
            options += " [" + name + (o->get_type_size_max() > 0 && !value.empty() ? " " + value : "") + "]";
            continue;
        }
        std::string name = o->get_name(true);
        // Operands that take several values get "...", and optional ones are bracketed.
        if (o->get_items_expected_max() > 1) name += "...";
        operands += " " + (o->get_required() ? name : "[" + name + "]");
    }
    return command.get_name() + operands + options;
}

HelpFormatter::HelpFormatter() {
    column_width(34);
    label("SUBCOMMAND", "COMMAND");
    label("Usage", "usage");
}

std::string HelpFormatter::make_subcommand(const CLI::App* sub) const {
    std::stringstream out;
    CLI::detail::format_help(out, command_usage(*sub), sub->get_description(), get_column_width());
    return out.str();
}

}  // namespace flashsvc
