// The port watcher's path watch: a serial port that appears is plugged as soon as its folder
// says so, not at the next one-second retry.
#include "manager/LinRegistry.h"
#include "manager/MonotonicClock.h"
#include "manager/PortWatcher.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vorn {
namespace {

TEST(PortWatcherTest, ASerialPortThatAppearsIsPluggedWithoutWaitingForTheRetry) {
    char folderName[] = "/tmp/vorn-port-watch-XXXXXX";
    ASSERT_NE(::mkdtemp(folderName), nullptr);
    const std::filesystem::path folder(folderName);
    // As udev does with /dev/serial/by-id: the folder comes with the first adapter.
    const std::filesystem::path port = folder / "by-id" / "usb-LIN-adapter";

    FdWatchers loop;
    LinRegistry registry;
    std::string log;
    PortWatcher ports(registry, loop, [&](const std::string& line) { log += line + "\n"; });
    DeviceConfig device;
    device.type = 3;
    device.deviceNumber = 1;
    device.channelCount = 1;
    device.backend = BackendKind::Serial;
    device.port = port.string();
    ports.add(device, monotonicMicroseconds());
    EXPECT_TRUE(registry.availableHardware().empty());

    // The adapter: a pseudo-terminal standing in for its tty.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    std::filesystem::create_directory(port.parent_path());
    std::filesystem::create_symlink(::ptsname(terminal), port);

    // Never ports.poll(): only the watch can plug it.
    for (int i = 0; i < 2000 && registry.availableHardware().empty(); ++i) {
        loop.waitAndDispatch(10);
    }
    EXPECT_EQ(registry.availableHardware().size(), 1u) << log;
    EXPECT_NE(log.find("opened and plugged"), std::string::npos) << log;

    ::close(terminal);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace vorn
