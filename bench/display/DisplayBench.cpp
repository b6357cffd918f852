// Cost of the diagram's widgets: building and freeing rows of client boxes, and painting them.
// The boxes here read nothing from the LIN API, so the figures are the display's own share of
// a rebuild.
#include "FakeDisplayHost.h"

#include "display/ClientDisplay.h"
#include "display/LINNetDisplay.h"
#include "display/LayoutMetrics.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// A client box with no behaviour of its own, so the timings cover only the display's widget code;
// the destructor calls NotifyHostOfDestruction while the derived object still exists.
class TPlainClientDisplay : public TClientDisplay {
public:
    using TClientDisplay::TClientDisplay;
    ~TPlainClientDisplay() override { NotifyHostOfDestruction(); }
    void ResetClient() override {}
    void KillClient() override {}
};

// Rows of up to 16 clients each, laid out like the diagram builder does.
std::vector<std::unique_ptr<TLINNetDisplay>> BuildDiagram(TFakeDisplayHost& host, int clients) {
    const TLayoutMetrics& m = LayoutMetrics;
    std::vector<std::unique_ptr<TLINNetDisplay>> nets;
    int rowTop = m.Margin;
    for (int first = 0; first < clients; first += 16) {
        // With 255 clients this gives 15 rows of 16 and a last row of 15, 16 nets in all.
        const int inRow = std::min(16, clients - first);
        // The net line spans one box width plus one gap per client in its row.
        const int length = inRow * (m.ClientBoxWidth + m.ClientGap);
        auto net = std::make_unique<TLINNetDisplay>(host, rowTop + m.BaseLineOffset, m.Margin,
                                                    length, false);
        int x = m.Margin;
        for (int i = 0; i < inRow; ++i) {
            net->AddClient(new TPlainClientDisplay(host, rowTop, x));
            x += m.ClientBoxWidth + m.ClientGap;
        }
        nets.push_back(std::move(net));
        // Each row starts below the previous one by the base line offset, the net box offset and
        // height, and the row gap.
        rowTop += m.BaseLineOffset + m.NetBoxOffset + m.NetBoxHeight + m.RowGap;
    }
    return nets;
}

void BM_BuildAndFreeClientBoxes(benchmark::State& state) {
    TFakeDisplayHost host;
    for (auto _ : state) {
        // Building and clear() both sit inside the timed loop, so the figure is one build plus one
        // free of every box.
        auto nets = BuildDiagram(host, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(nets.data());
        nets.clear();
    }
    // Items are clients, so the rate reads as boxes built and freed per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildAndFreeClientBoxes)->Arg(16)->Arg(64)->Arg(255)->Unit(benchmark::kMillisecond);

void BM_RefreshRows(benchmark::State& state) {
    TFakeDisplayHost host;
    // Built once, outside the loop, so only the WriteInfo calls are timed.
    auto nets = BuildDiagram(host, static_cast<int>(state.range(0)));
    int tick = 0;
    for (auto _ : state) {
        // The value changes each iteration, so every write carries new text rather than repeating
        // the last one.
        const QString value = QString::number(++tick);
        for (auto& net : nets)
            for (TClientDisplay* client : net->Clients()) {
                client->WriteInfo(1, QStringLiteral("RcvMsg/s"), value);
                client->WriteInfo(2, QStringLiteral("XmtMsg/s"), value);
            }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RefreshRows)->Arg(64)->Arg(255)->Unit(benchmark::kMicrosecond);

void BM_PaintDiagram(benchmark::State& state) {
    TFakeDisplayHost host;
    // The area is sized before the rows are built; grab() then renders it and its child boxes into
    // a pixmap on each iteration.
    host.m_area.resize(16 * 205 + 20, 20 * 160);
    auto nets = BuildDiagram(host, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QPixmap picture = host.m_area.grab();
        benchmark::DoNotOptimize(picture.cacheKey());
    }
}
BENCHMARK(BM_PaintDiagram)->Arg(64)->Arg(255)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Falls back to the offscreen platform only when none is set, so the bench runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The QApplication must exist before any widget is built, so it is created before the
    // benchmarks run.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
