// flashsvc: the link on the command line.
#include "flashsvc.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char** argv) {
    // Qt's serial port wants an application object; no event loop runs.
    QCoreApplication app(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return flashsvc::run(args, std::cout, std::cerr);
}
