// The Data Editor's whole-grid routines with the real page shown (offscreen platform): each
// iteration runs the routine, lets the page take the new state and repaints the window.
#include "benchhost.h"
#include "gui/dataeditor.h"
#include "shell/editorcommands.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Shows the grid and panel like the main window; asks nothing.
class EditorHost : public BenchHost {
public:
    // The window owns the page and panel as their Qt parent; these pointers stay null until the
    // Editor constructor sets them, which is why refresh checks them.
    DataEditorPage* page = nullptr;
    PendingPanel* panel = nullptr;
    // Sends a Grid refresh to the page and a Pending refresh to the panel and ignores other views,
    // so each routine's refresh request repaints a real widget.
    void refresh(View view) override {
        if (view == View::Grid && page)
            page->refreshGrid();
        if (view == View::Pending && panel)
            panel->refreshPending();
    }
};

struct Editor {
    MainState state;
    EditorHost host;
    QWidget window;
    Editor() {
        // Members are destroyed in reverse order, so the window and its children go before the
        // host and state they were built with.
        host.page = new DataEditorPage(state, host, &window);
        host.panel = new PendingPanel(state, host, &window);
        // The panel sits right of the page, and the window is 150 pixels wider than the page's
        // minimum width to make room for it.
        host.panel->move(host.page->minimumWidth(), 0);
        window.resize(host.page->minimumWidth() + 150, 260);
        // Fills the buffer with a*13+5 cut to a byte (address 1 gives 18, address 20 gives 265,
        // stored as 9), so the grid shows varied values.
        for (int a = 0; a < kEepSize; ++a)
            state.buffer.memory[static_cast<size_t>(a)] = static_cast<uint8_t>(a * 13 + 5);
        SetupGrid(state, host);
        FillGrid(state, host);
        window.show();
        // The first layout and paint happen here, outside the timed loops.
        QApplication::processEvents();
    }
};

void BM_FillGrid(benchmark::State& bs) {
    Editor ed;
    for (auto _ : bs) {
        // Changing byte 0 each time means every FillGrid copies data that differs from the last
        // pass.
        ed.state.buffer.memory[0] = static_cast<uint8_t>(ed.state.buffer.memory[0] + 1);
        FillGrid(ed.state, ed.host);
        ed.window.repaint();
    }
}
BENCHMARK(BM_FillGrid)->Unit(benchmark::kMillisecond);

void BM_NumberModeRedisplay(benchmark::State& bs) {
    Editor ed;
    bool hex = false;
    for (auto _ : bs) {
        // Alternating Hex and Decimal means every redisplay changes the number mode.
        hex = !hex;
        ed.state.shell.numMode = hex ? QStringLiteral("Hex") : QStringLiteral("Decimal");
        GridNumberModeRedisplay(ed.state, ed.host);
        ed.window.repaint();
    }
}
BENCHMARK(BM_NumberModeRedisplay)->Unit(benchmark::kMillisecond);

void BM_TransferGridToBuffer(benchmark::State& bs) {
    Editor ed;
    for (auto _ : bs) {
        TransferGridToBuffer(ed.state, ed.host);
        ed.window.repaint();
    }
}
BENCHMARK(BM_TransferGridToBuffer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The platform has to be set before QApplication is built, and a value already in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication removes the arguments it recognizes, so the benchmark library parses only what
    // is left.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
