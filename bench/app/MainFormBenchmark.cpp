// The cost of one poll of the main window against a real manager, beside the cost of the LIN
// API round trips that poll makes, and the cost of rebuilding the diagram; with 0, 16, 64 and
// 255 clients spread over 16 channels.
//
// The LIN API functions the monitor calls are interposed here: the program's own definitions
// win over the library's for every caller linked into it, record the calls of one poll, and
// forward to the library. Replaying the recorded calls gives "the API round trips alone".

#include "BenchSetup.h"
#include "ManagerFixture.h"
#include "app/FontAliases.h"
#include "app/Main.h"
#include "linapi/VornApi.h"
#include "localization/LocalizationResStrings.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Finds the next definition of `name` after this program's own, the library's, so each wrapper
// below can forward to it; without one the run aborts instead of calling through a null pointer.
template <typename TFunction> TFunction* Real(const char* name) {
    static_assert(std::is_function_v<TFunction>);
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol)
        std::abort();
    return reinterpret_cast<TFunction*>(symbol);
}

// True only around the single poll or rebuild being recorded, so the wrappers otherwise just
// forward.
bool g_bRecording = false;
std::vector<std::function<void()>> g_recorded;

// The stored closures call the library directly, not these wrappers, so replaying them never
// records anything new.
void Record(std::function<void()> call) {
    if (g_bRecording)
        g_recorded.push_back(std::move(call));
}

} // namespace

extern "C" {

TLinError LIN_GetVersion(TLinVersion* version) {
    // Looked up once, on the first call; the closure repeats the round trip into a local result,
    // so a replay never touches the caller's buffer.
    static auto* real = Real<TLinError(TLinVersion*)>("LIN_GetVersion");
    Record([] {
        TLinVersion v{};
        real(&v);
    });
    return real(version);
}

TLinError LIN_GetAvailableHardware(THwHandle* buffer, uint16_t bufferSize, int32_t* count) {
    static auto* real = Real<TLinError(THwHandle*, uint16_t, int32_t*)>("LIN_GetAvailableHardware");
    Record([bufferSize] {
        // The replay passes the recorded bufferSize along with a buffer of its own.
        std::array<THwHandle, 32768> b;
        int32_t n = 0;
        real(b.data(), bufferSize, &n);
    });
    return real(buffer, bufferSize, count);
}

TLinError LIN_GetHardwareParam(THwHandle hw, uint16_t param, void* buffer, uint16_t bufferSize) {
    static auto* real =
        Real<TLinError(THwHandle, uint16_t, void*, uint16_t)>("LIN_GetHardwareParam");
    // Copies hw, param and bufferSize so the replay sends the same request; 65536 bytes hold any
    // size a uint16_t can give.
    Record([=] {
        std::array<unsigned char, 65536> b;
        real(hw, param, b.data(), bufferSize);
    });
    return real(hw, param, buffer, bufferSize);
}

TLinError LIN_GetClientParam(TClientHandle client, uint16_t param, void* buffer,
                             uint16_t bufferSize) {
    static auto* real =
        Real<TLinError(TClientHandle, uint16_t, void*, uint16_t)>("LIN_GetClientParam");
    Record([=] {
        std::array<unsigned char, 65536> b;
        real(client, param, b.data(), bufferSize);
    });
    return real(client, param, buffer, bufferSize);
}

TLinError LIN_GetStatus(THwHandle hw, TLinStatusRecord* status) {
    static auto* real = Real<TLinError(THwHandle, TLinStatusRecord*)>("LIN_GetStatus");
    Record([hw] {
        TLinStatusRecord s{};
        real(hw, &s);
    });
    return real(hw, status);
}

TLinError LIN_GetTargetTime(THwHandle hw, TLinTargetTime* targetTime) {
    static auto* real = Real<TLinError(THwHandle, TLinTargetTime*)>("LIN_GetTargetTime");
    Record([hw] {
        TLinTargetTime t = 0;
        real(hw, &t);
    });
    return real(hw, targetTime);
}

} // extern "C"

namespace {

// One state for every benchmark; ClientCount starts at -1 so that even the first UseClients(0)
// registers and forces a full poll.
struct TSetup {
    QTemporaryDir Dir;
    std::unique_ptr<vorn::test::ManagerFixture> Lin;
    std::unique_ptr<TMainForm> Form;
    std::vector<TClientHandle> Clients;
    int ClientCount = -1;
};

TSetup* g_setup = nullptr;

// Brings the registered clients to `count`, client i on channel i % 16 + 1, and rebuilds.
void UseClients(int count) {
    TSetup& s = *g_setup;
    // Benchmarks with the same argument reuse the registered clients and the built diagram.
    if (s.ClientCount == count)
        return;
    for (TClientHandle client : s.Clients)
        LIN_UnregisterClient(client);
    s.Clients.clear();
    for (int i = 0; i < count; ++i) {
        TClientHandle client = 0;
        const std::string name = "Bench" + std::to_string(i);
        if (LIN_RegisterClient(name.c_str(), 0, &client) != LinErrOk)
            std::abort();
        // Spreads clients over channels 1..16: client 17 goes to channel 2; with 255 clients
        // channels 1 to 15 get 16 each and channel 16 gets 15.
        LIN_ConnectClient(client, static_cast<THwHandle>(i % 16 + 1));
        s.Clients.push_back(client);
    }
    s.ClientCount = count;
    // A forced poll brings the diagram up to date with the new clients before anything is
    // measured.
    s.Form->PollNow(true);
}

void UnchangedPoll(benchmark::State& state) {
    UseClients(static_cast<int>(state.range(0)));
    for (auto _ : state)
        g_setup->Form->PollNow(false);
    // E.g. with 16 entries in Hardwares() and 64 clients this reports 80.
    state.counters["boxes"] =
        static_cast<double>(g_setup->Form->Hardwares().size() + g_setup->ClientCount);
}

// Records the API calls of one unchanged poll, then times replaying only those, which leaves out
// the window's own work.
void ApiRoundTripsOfAnUnchangedPoll(benchmark::State& state) {
    UseClients(static_cast<int>(state.range(0)));
    g_recorded.clear();
    g_bRecording = true;
    g_setup->Form->PollNow(false);
    g_bRecording = false;
    // Moved out so the next recording starts from an empty list.
    const std::vector<std::function<void()>> calls = std::move(g_recorded);
    for (auto _ : state)
        for (const auto& call : calls)
            call();
    state.counters["calls"] = static_cast<double>(calls.size());
}

void Rebuild(benchmark::State& state) {
    UseClients(static_cast<int>(state.range(0)));
    TMainForm& form = *g_setup->Form;
    // Between two rebuilds a running window handles its pending events (the repaint among
    // them); that happens outside the measured part here, see RebuildAndRepaint.
    for (auto _ : state) {
        // The pending events are handled with the clock stopped, so only FreeDisplay and
        // CreateLINDisplay are timed.
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        form.FreeDisplay();
        form.CreateLINDisplay(QPoint(0, 0));
    }
}

// Same as Rebuild but with the event processing timed, so the difference between the two is the
// cost of the repaint and other pending events.
void RebuildAndRepaint(benchmark::State& state) {
    UseClients(static_cast<int>(state.range(0)));
    TMainForm& form = *g_setup->Form;
    for (auto _ : state) {
        form.FreeDisplay();
        form.CreateLINDisplay(QPoint(0, 0));
        QCoreApplication::processEvents();
    }
}

void ApiRoundTripsOfARebuild(benchmark::State& state) {
    UseClients(static_cast<int>(state.range(0)));
    TMainForm& form = *g_setup->Form;
    // Freed before recording starts, so only the calls of building the diagram are captured.
    form.FreeDisplay();
    g_recorded.clear();
    g_bRecording = true;
    form.CreateLINDisplay(QPoint(0, 0));
    g_bRecording = false;
    const std::vector<std::function<void()>> calls = std::move(g_recorded);
    for (auto _ : state)
        for (const auto& call : calls)
            call();
    state.counters["calls"] = static_cast<double>(calls.size());
}

void ForcedPoll(benchmark::State& state) {
    UseClients(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        g_setup->Form->PollNow(true);
        QCoreApplication::processEvents();
    }
}

// Each benchmark runs once per client count, reported in milliseconds.
void ClientCounts(benchmark::internal::Benchmark* b) {
    for (int n : {0, 16, 64, 255})
        b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(UnchangedPoll)->Apply(ClientCounts);
BENCHMARK(ApiRoundTripsOfAnUnchangedPoll)->Apply(ClientCounts);
BENCHMARK(Rebuild)->Apply(ClientCounts);
BENCHMARK(RebuildAndRepaint)->Apply(ClientCounts);
BENCHMARK(ApiRoundTripsOfARebuild)->Apply(ClientCounts);
BENCHMARK(ForcedPoll)->Apply(ClientCounts);

} // namespace

int main(int argc, char** argv) {
    // The environment must be set before the QApplication below reads it.
    PrepareOffscreenRun();
    // The fonts the program itself uses: text layout is part of a rebuild's cost.
    LoadFontAliases();
    QApplication app(argc, argv);
    RegisterLocalizationResStrings();
    // After the QApplication, which takes its own options out of argc and argv before the
    // benchmark library parses the rest.
    benchmark::Initialize(&argc, argv);

    TSetup setup;
    g_setup = &setup;
    // Written before the manager and the window start, so the variable is already set for both.
    if (!PrepareDriverKey(setup.Dir.path()))
        return 1;
    setup.Lin = std::make_unique<vorn::test::ManagerFixture>(SixteenChannelConfig());
    if (!setup.Lin->startManager()) {
        std::fprintf(stderr, "vorn-manager did not start:\n%s\n", setup.Lin->managerLog().c_str());
        return 1;
    }
    setup.Form = std::make_unique<TMainForm>();
    setup.Form->resize(1000, 700);
    setup.Form->show();
    // Only the benchmarks' own polls run; a timer poll firing inside processEvents would add API
    // calls and work to the measured time.
    setup.Form->PollTimer()->stop();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    setup.Form.reset();
    // Unregistered while setup, and with it the manager fixture, still exists; its members are
    // destroyed only when main returns.
    for (TClientHandle client : setup.Clients)
        LIN_UnregisterClient(client);
    return 0;
}
