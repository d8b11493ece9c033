#include "TestSupport.h"

#include "Cp1251.h"
#include "KeyListStore.h"
#include "SessionState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>

void WidgetTest::SetUp() {
    char pattern[] = "/tmp/zvelta-test-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    ::setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    ResetSessionState();
    Platform::SetStore(std::make_unique<KeyListStore>(storePath()));
    auto& hooks = Platform::TestHooks();
    hooks.messageBox = [this](QWidget*, const QString& text, const QString& caption,
                              Platform::BoxIcon icon, Platform::BoxButtons buttons) {
        boxes.push_back({text, caption, icon, buttons});
        if (onBox)
            onBox(boxes.back());
        if (buttons == Platform::BoxButtons::Ok)
            return Platform::BoxAnswer::Ok;
        if (answers.empty())
            return Platform::BoxAnswer::Yes;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    };
    hooks.now = [this] { return now; };
    hooks.endProcess = [] { throw ProcessEnded{}; };
    hooks.wait = [](int) {};
    hooks.fadeOutMs = 0;
}

void WidgetTest::TearDown() {
    // Close any dialog a failed test left open.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isModal() && w->isVisible())
            w->hide();
    Platform::SetStore(nullptr);
    Platform::TestHooks() = {};
    std::filesystem::remove_all(folder_);
}

KeyListStore& WidgetTest::store() { return Platform::Store(); }

std::string WidgetTest::storePath() const { return folder_ + "/orvandeks/store.sqlite3"; }

void WidgetTest::reopenStore() {
    Platform::SetStore(nullptr);
    Platform::SetStore(std::make_unique<KeyListStore>(storePath()));
}

void OnNextModal(std::function<void(QWidget* modal)> action, int timeoutMs) {
    auto* poll = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, clock, action, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            poll->stop();
            poll->deleteLater();
            action(modal);
        } else if (clock->elapsed() > timeoutMs) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no modal dialog appeared";
        }
    });
    poll->start(5);
}

std::string Cp1251(const char* utf8) { return cp1251::FromUtf8(utf8).value(); }
