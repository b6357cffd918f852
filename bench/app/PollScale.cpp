// How an unchanged poll of the main window grows with the diagram: UpdateDisplay(false) with
// 64 or 255 channels and 64 or 255 clients (client i on channel i % channels + 1), against a
// real manager per channel count. Prints the median cost of one poll (wall and CPU time of this
// thread) per setup and the exponents of its growth from 64 to 255: in channels (at 255
// clients), in clients (at 255 channels) and in N for N channels x N clients (64 x 64 ->
// 255 x 255). 1.0 is linear; the old search per handle grew faster than that.
//
//   bench_poll_scale [seconds per setup, default 3]

#include "BenchSetup.h"
#include "ManagerFixture.h"
#include "app/Main.h"
#include "localization/LocalizationResStrings.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int ChannelsPerDevice = 8; // the most a device may have

// Devices of 8 channels (the last one with the rest) until `channels` exist: handles 1..channels.
std::string ChannelConfig(int channels) {
    std::string config;
    for (int device = 1; channels > 0; ++device) {
        const int here = std::min(channels, ChannelsPerDevice);
        config += "[device]\ntype = 1\ndevice-number = " + std::to_string(device) +
                  "\nchannels = " + std::to_string(here) +
                  "\nid-number = " + std::to_string(0x100 + device) + "\n\n";
        channels -= here;
    }
    return config;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct TCost {
    double WallMs = 0;
    double CpuMs = 0;
};

// Polls for about `seconds` in batches; the median batch's cost per poll.
TCost MeasureUnchangedPoll(TMainForm& form, double seconds) {
    using Clock = std::chrono::steady_clock;
    constexpr int Batches = 15;
    const auto batchLength = std::chrono::duration<double>(seconds / Batches);
    std::vector<TCost> batches;
    for (int b = 0; b < Batches; ++b) {
        const auto start = Clock::now();
        const double cpuStart = ThreadCpuSeconds();
        long polls = 0;
        while (Clock::now() - start < batchLength) {
            form.UpdateDisplay(false);
            ++polls;
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        batches.push_back({1e3 * wall / static_cast<double>(polls),
                           1e3 * (ThreadCpuSeconds() - cpuStart) / static_cast<double>(polls)});
    }
    auto median = [&](double TCost::*field) {
        std::vector<double> values;
        for (const TCost& c : batches)
            values.push_back(c.*field);
        std::nth_element(values.begin(), values.begin() + Batches / 2, values.end());
        return values[Batches / 2];
    };
    return {median(&TCost::WallMs), median(&TCost::CpuMs)};
}

bool RegisterClients(int clients, int channels, std::vector<TClientHandle>& handles) {
    for (int i = 0; i < clients; ++i) {
        TClientHandle client = 0;
        const std::string name = "Scale" + std::to_string(i);
        if (LIN_RegisterClient(name.c_str(), 0, &client) != LinErrOk ||
            LIN_ConnectClient(client, static_cast<THwHandle>(i % channels + 1)) != LinErrOk)
            return false;
        handles.push_back(client);
    }
    return true;
}

double Exponent(double from, double to, double sizeFrom, double sizeTo) {
    return std::log(to / from) / std::log(sizeTo / sizeFrom);
}

} // namespace

int main(int argc, char** argv) {
    PrepareOffscreenRun();
    QApplication app(argc, argv);
    RegisterLocalizationResStrings();
    const double seconds = argc > 1 ? std::max(0.5, std::atof(argv[1])) : 3.0;

    QTemporaryDir dir;
    if (!PrepareDriverKey(dir.path()))
        return 1;

    const std::vector<int> sizes{64, 255};
    std::map<std::pair<int, int>, TCost> costs; // (channels, clients)
    for (int channels : sizes) {
        vorn::test::ManagerFixture lin(ChannelConfig(channels));
        if (!lin.startManager()) {
            std::fprintf(stderr, "vorn-manager did not start:\n%s\n", lin.managerLog().c_str());
            return 1;
        }
        auto form = std::make_unique<TMainForm>();
        form->resize(1000, 700);
        form->show();
        form->PollTimer()->stop();
        for (int clients : sizes) {
            std::vector<TClientHandle> handles;
            if (!RegisterClients(clients, channels, handles)) {
                std::fprintf(stderr, "registering %d clients on %d channels failed\n", clients,
                             channels);
                return 1;
            }
            form->UpdateDisplay(true);
            QCoreApplication::processEvents();
            const TCost cost = MeasureUnchangedPoll(*form, seconds);
            costs[{channels, clients}] = cost;
            std::printf("unchanged poll, %3d channels x %3d clients: %.4f ms (CPU %.4f ms)\n",
                        channels, clients, cost.WallMs, cost.CpuMs);
            std::fflush(stdout);
            for (TClientHandle client : handles)
                LIN_UnregisterClient(client);
        }
        form.reset();
    }

    auto exponents = [&](const char* what, double TCost::*field) {
        const auto& c = costs;
        std::printf("exponent (%s): channels 64->255 at 255 clients %.2f, clients 64->255 at 255 "
                    "channels %.2f, N channels x N clients 64->255 %.2f\n",
                    what, Exponent(c.at({64, 255}).*field, c.at({255, 255}).*field, 64, 255),
                    Exponent(c.at({255, 64}).*field, c.at({255, 255}).*field, 64, 255),
                    Exponent(c.at({64, 64}).*field, c.at({255, 255}).*field, 64, 255));
    };
    exponents("wall", &TCost::WallMs);
    exponents("CPU", &TCost::CpuMs);
    return 0;
}
