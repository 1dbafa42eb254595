// What the port list says of each port, read from a fake device tree.
#include "trov_modbus/port_details.h"
#include "trov_modbus/testing/fake_sysfs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace trov_modbus::testing {
namespace {

using ::testing::HasSubstr;

// The shared fake tree holds an FTDI adapter with a 16 ms timer, an ACM bridge, a built-in ttyS0
// and nothing for the pty; as the expected lines show, only the FTDI port gets latency advice and
// the pty gets an empty line.
TEST(PortDetails, UsbAdaptersAreToldApartABuiltInPortHasItsDriverAPtyNothing) {
    const FakeSysfs sys;
    struct Case {
        const char* port;
        const char* line;
        bool latency_advice;
    };
    for (const Case& c : {
             Case{"/dev/ttyUSB0", "FTDI USB-RS485 Cable, serial FT4X1ABC, driver ftdi_sio", true},
             Case{"/dev/ttyACM0", "Acme Devices RS485 Bridge, driver cdc_acm", false},
             Case{"/dev/ttyS0", "driver serial", false},
             Case{"/dev/pts/3", "", false},
         }) {
        // `port_details` reads everything from the given tree root instead of the real system one.
        const PortDetails details = port_details(c.port, sys.root());
        EXPECT_EQ(details_line(details), c.line) << c.port;
        EXPECT_EQ(details.latency_advice.has_value(), c.latency_advice) << c.port;
    }
    // The serial number is also available as its own field, and the advice's `echo` command names
    // the adapter's latency file inside the fake tree.
    const PortDetails usb = port_details("/dev/ttyUSB0", sys.root());
    EXPECT_EQ(usb.serial, "FT4X1ABC");
    EXPECT_THAT(usb.latency_advice.value_or(""), HasSubstr("latency timer of 16 ms"));
    EXPECT_THAT(usb.latency_advice.value_or(""), HasSubstr("echo 1 > " + sys.usb_latency_file()));
}

// A root that does not exist yields an empty line and no advice, not an exception.
TEST(PortDetails, AMissingTreeSaysNothing) {
    const PortDetails details = port_details("/dev/ttyUSB0", "/nonexistent/sys");
    EXPECT_EQ(details_line(details), "");
    EXPECT_FALSE(details.latency_advice);
}

}  // namespace
}  // namespace trov_modbus::testing
