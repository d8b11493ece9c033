// A key button press until the clipboard holds the key, in process on the offscreen platform:
// once through the press handler itself and once through the button's click, as the event loop
// delivers it. Each run presses buttons 1 and 2 in turn, so every press changes the clipboard;
// the events a press leaves behind are processed between runs, outside the measured time.

#include "Platform.h"
#include "QuietSeams.h"
#include "SessionState.h"
#include "Unit1.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

TForm1* g_pad = nullptr;
const QString kKeys[2] = {QStringLiteral("K7QX-93FD-LM2A"), QStringLiteral("ZP40-XK1C-88RT")};

// Runs one press of button 1 or 2 per iteration; press(n) is the way the press arrives.
template <class Press> void MeasurePresses(benchmark::State& state, Press press) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    int turn = 0;
    for (auto _ : state) {
        const int n = 1 + (turn++ & 1);
        const auto start = std::chrono::steady_clock::now();
        press(n);
        const bool copied = clipboard->text() == kKeys[n - 1];
        const auto end = std::chrono::steady_clock::now();
        if (!copied) {
            state.SkipWithError("the press did not put the key on the clipboard");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        QCoreApplication::processEvents();
    }
}

void BM_PressToClipboard_Handler(benchmark::State& state) {
    MeasurePresses(state, [](int n) { g_pad->SpeedButtonClick(n); });
}

void BM_PressToClipboard_Click(benchmark::State& state) {
    MeasurePresses(state, [](int n) { g_pad->SpeedButton(n)->click(); });
}

BENCHMARK(BM_PressToClipboard_Handler)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PressToClipboard_Click)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string folder = UsePrivateDataFolder("press");
    if (folder.empty())
        return 1;

    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    RefuseQuestionsAndEnds();

    // The key pad after start-up: page 1, keys in slots 1 and 2, shown, the timers still (they
    // would only add their own work to the figures).
    ResetSessionState();
    SessionState.Keys[1] = kKeys[0].toStdString();
    SessionState.Keys[2] = kKeys[1].toStdString();
    SessionState.FirstNumber = 1;
    SessionState.PageIndex = 1;
    SessionState.IdleMinutes = 10;
    SessionState.IdleSecondsLeft = 600;
    TForm1 pad;
    Form1 = g_pad = &pad;
    pad.KeyNumber();
    pad.Timer2->stop();
    pad.Timer3->stop();
    pad.show();
    QCoreApplication::processEvents();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_pad = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
