// What the key pad's memory does with use: the list view switched on, its drop-down opened and
// closed, the list view switched off, and a page change, round after round. Prints the growth of
// the process's private memory (RssAnon) and of the bytes held by the allocator over the measured
// rounds, after warm-up rounds that fill the toolkit's caches:
//
//   zvelta_growth_bench [ROUNDS [WARM-UP ROUNDS [PARTS]]]     (default 1000, 100, all)
//
// prints "<RssAnon growth kB> <allocated growth kB> <rounds>". Runs on the platform Qt is given
// (QT_QPA_PLATFORM: offscreen, or xcb under an X server). Figures only.

#include "Platform.h"
#include "QuietSeams.h"
#include "SessionState.h"
#include "Texts.h"
#include "Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

long RssAnonKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0)
            return std::stol(line.substr(8));
    return -1;
}

long AllocatedKb() {
    return static_cast<long>(mallinfo2().uordblks / 1024);
}

void Settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int warmUp = argc > 2 ? std::atoi(argv[2]) : 100;
    const std::string parts = argc > 3 ? argv[3] : "all";
    const std::string folder = UsePrivateDataFolder("growth");
    if (folder.empty())
        return 1;
    QApplication application(argc, argv);
    RefuseQuestionsAndEnds();

    // The key pad after start-up on a list with keys on both pages, its timers still.
    ResetSessionState();
    for (int slot = 1; slot <= 20; slot += 3)
        SessionState.Keys[slot] = "KEY-" + std::to_string(slot * 7919);
    SessionState.TitleText = Cp("Звельта       ");
    SessionState.FirstNumber = 1;
    SessionState.PageIndex = 1;
    SessionState.IdleMinutes = 10;
    SessionState.IdleSecondsLeft = 600;
    TForm1 pad;
    Form1 = &pad;
    pad.KeyNumber();
    pad.ButtonFlat();
    pad.Timer2->stop();
    pad.Timer3->stop();
    pad.show();
    Settle();

    // One round of use, or of one part of it (PARTS: "all", or any of view, popup, page, menu,
    // copy, title joined by commas).
    const auto has = [&parts](const char* part) {
        return parts == "all" ||
               ("," + parts + ",").find("," + std::string(part) + ",") != std::string::npos;
    };
    const auto round = [&] {
        if (has("view")) {
            pad.N13Click(); // the list view
            Settle();
            if (has("popup")) {
                pad.ComboBox1->showPopup();
                Settle();
                pad.ComboBox1->hidePopup();
                Settle();
            }
            pad.N15Click(); // the buttons again
            Settle();
        }
        if (has("page")) {
            pad.N101Click(); // the second page and back
            Settle();
            pad.N12Click();
            Settle();
        }
        if (has("menu")) {
            pad.PopupMenu1->popup(pad.mapToGlobal(QPoint(20, 20)));
            Settle();
            pad.N14Menu->popup(pad.mapToGlobal(QPoint(60, 40)));
            Settle();
            pad.N14Menu->hide();
            pad.PopupMenu1->hide();
            Settle();
        }
        if (has("copy"))
            for (int n = 1; n <= 10; ++n) {
                pad.SpeedButton(n)->click();
                Settle();
            }
        if (has("title"))
            for (int i = 0; i < 10; ++i) {
                pad.Timer2Timer();
                Settle();
            }
    };
    for (int i = 0; i < warmUp; ++i)
        round();
    malloc_trim(0);
    const long rssBefore = RssAnonKb(), allocatedBefore = AllocatedKb();
    for (int i = 0; i < rounds; ++i)
        round();
    malloc_trim(0);
    std::printf("%ld %ld %d\n", RssAnonKb() - rssBefore, AllocatedKb() - allocatedBefore, rounds);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
