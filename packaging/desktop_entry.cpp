// Build tool: writes the desktop entry of this build's program, named and
// described after its configuration, to the file given as the only argument.
#include "configs/build_config.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: desktop_entry FILE\n";
        return 2;
    }
    const configs::Configuration& config = configs::active();
    std::string device = config.DEVICE;
    if (config.SW_REV) device += " " + *config.SW_REV;
    std::ofstream out(argv[1]);
    out << "[Desktop Entry]\n"
           "Type=Application\n"
           "Name="
        << config.title
        << "\n"
           "GenericName=Flash controller service tool\n"
           "Comment=Watch, set up and update a "
        << device << " flash controller over a serial port (" << config.RELEASE
        << " build)\n"
           "Exec=service_software\n"
           "Icon=flash-service\n"
           "Terminal=false\n"
           "Categories=Utility;\n"
           "Keywords=Modbus;RS-485;serial;firmware;"
        << config.DEVICE << ";\n";
    out.close();
    if (!out) {
        std::cerr << "desktop_entry: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
