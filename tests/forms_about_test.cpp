// The About window: layout, running title, blinking donation line, links and "OK".
#include "TestSupport.h"

#include "Look.h"
#include "Unit3.h"
#include "Version.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Reads the colour from the label's palette (the WindowText role), which is what the blink and
// link tests compare, not painted pixels.
QColor FontColour(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

// Each test gets a fresh TForm3, made after the openUrl hook is in place, so every URL the form
// asks to open is appended to opened and can be compared.
class AboutTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        Platform::TestHooks().openUrl = [this](const QUrl& url) { opened.push_back(url); };
        about = std::make_unique<TForm3>();
    }
    // The form is destroyed before the base TearDown runs, so it goes while what WidgetTest set up
    // still stands.
    void TearDown() override {
        about.reset();
        WidgetTest::TearDown();
    }
    std::unique_ptr<TForm3> about;
    std::vector<QUrl> opened;
};

// Each case names a control, the widget it must sit on and its geometry relative to that parent;
// the name is streamed into a failure to tell the cases apart.
TEST_F(AboutTest, ControlsSitWhereTheLayoutPutsThem) {
    struct Case {
        const char* name;
        std::function<QWidget*(TForm3&)> control;
        std::function<QWidget*(TForm3&)> parent;
        QRect place;
    };
    // These getters serve both as a case's control and as the parent of the controls placed on
    // that panel.
    auto panel1 = [](TForm3& f) -> QWidget* { return f.Panel1; };
    auto panel2 = [](TForm3& f) -> QWidget* { return f.Panel2; };
    auto panel5 = [](TForm3& f) -> QWidget* { return f.Panel5; };
    const Case cases[] = {
        {"Panel1", panel1, [](TForm3& f) -> QWidget* { return &f; }, {0, 0, 515, 314}},
        {"Panel2", panel2, panel1, {8, 8, 505, 273}},
        {"Label3", [](TForm3& f) { return f.Label3; }, panel2, {152, 8, 210, 18}},
        {"Label4", [](TForm3& f) { return f.Label4; }, panel2, {280, 30, 190, 18}},
        {"Image1", [](TForm3& f) { return f.Image1; }, panel2, {8, 32, 257, 233}},
        {"Panel5", panel5, panel2, {272, 48, 225, 153}},
        {"Label6", [](TForm3& f) { return f.Label6; }, panel5, {17, 8, 193, 64}},
        {"Label5", [](TForm3& f) { return f.Label5; }, panel5, {9, 62, 208, 30}},
        {"Memo1", [](TForm3& f) { return f.Memo1; }, panel5, {24, 96, 175, 36}},
        {"Label1", [](TForm3& f) { return f.Label1; }, panel2, {280, 204, 88, 15}},
        {"Panel3", [](TForm3& f) { return f.Panel3; }, panel2, {0, 8, 9, 25}},
        {"Panel4", [](TForm3& f) { return f.Panel4; }, panel2, {496, 0, 9, 41}},
        {"Button1", [](TForm3& f) { return f.Button1; }, panel1, {416, 288, 97, 25}},
    };
    for (const Case& c : cases) {
        QWidget* control = c.control(*about);
        EXPECT_EQ(control->parentWidget(), c.parent(*about)) << c.name;
        EXPECT_EQ(control->geometry(), c.place) << c.name;
    }
    // The links size themselves to their texts; their places are fixed.
    EXPECT_EQ(about->Label8->parentWidget(), about->Panel5);
    EXPECT_EQ(about->Label8->pos(), QPoint(48, 130));
    EXPECT_EQ(about->Label2->parentWidget(), about->Panel2);
    EXPECT_EQ(about->Label2->pos(), QPoint(280, 215));
    EXPECT_EQ(about->Label7->parentWidget(), about->Panel2);
    EXPECT_EQ(about->Label7->pos(), QPoint(280, 243));
    // The title passes under the small panels at both ends.
    const QObjectList& onPanel2 = about->Panel2->children();
    // A widget's children list follows its stacking order, so Panel3 and Panel4 coming after
    // Label3 means they are drawn over the running title.
    EXPECT_GT(onPanel2.indexOf(about->Panel3), onPanel2.indexOf(about->Label3));
    EXPECT_GT(onPanel2.indexOf(about->Panel4), onPanel2.indexOf(about->Label3));
}

// After a resize to 600 x 400, Panel1 fills the whole form, while Button1 and Panel2 keep their
// designed places and sizes.
TEST_F(AboutTest, WindowHasNoTitleBarButtonsAndPanel1FollowsAResize) {
    EXPECT_EQ(about->windowTitle(), QStringLiteral("Звельта"));
    EXPECT_EQ(about->size(), QSize(515, 314));
    EXPECT_FALSE(about->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(about->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(about->windowFlags() & Qt::WindowMinMaxButtonsHint);

    // The resize is checked on a shown, exposed window rather than on one that was never shown.
    about->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about.get()));
    about->resize(600, 400);
    EXPECT_EQ(about->Panel1->geometry(), QRect(0, 0, 600, 400));
    EXPECT_EQ(about->Button1->geometry(), QRect(416, 288, 97, 25));
    EXPECT_EQ(about->Panel2->geometry(), QRect(8, 8, 505, 273));
}

TEST_F(AboutTest, TextsFontsAndColours) {
    // ZVELTA_VERSION is joined to the literal at compile time, so the expected title follows the
    // build's version.
    EXPECT_EQ(about->Label3->text(), QStringLiteral("Звельта v" ZVELTA_VERSION));
    EXPECT_EQ(about->Label3->font().pixelSize(), 16);
    EXPECT_TRUE(about->Label3->font().bold());
    EXPECT_FALSE(about->Label3->toolTip().isEmpty());
    EXPECT_EQ(about->Label5->text(),
              QStringLiteral("В знак благодарности принимаются             суммы любых размеров:"));
    EXPECT_TRUE(about->Label6->text().contains(QStringLiteral("для  ")));
    EXPECT_TRUE(about->Label6->text().endsWith(QLatin1Char('\n')));
    EXPECT_EQ(about->Button1->text(), QStringLiteral("OK"));
    EXPECT_EQ(about->Panel5->palette().color(QPalette::Window), QColor(255, 251, 240));
    EXPECT_TRUE(about->Memo1->isReadOnly());
    EXPECT_EQ(about->Memo1->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(about->Memo1->document()->blockCount(), 2);
    for (QLabel* link : {about->Label2, about->Label7, about->Label8}) {
        EXPECT_EQ(FontColour(link), QColor(0, 0, 255));
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    }
    // The stored pixmap keeps its own 256 x 256 size, although Image1 is 257 x 233.
    const QPixmap picture = about->Image1->pixmap();
    EXPECT_EQ(picture.size(), QSize(256, 256));
}

// FormShow is called directly, without showing the window; Label1 is emptied first so that the
// prefix and the upper-case name can only come from FormShow.
TEST_F(AboutTest, ShowingStartsTheTitleAt550AndNamesTheUser) {
    about->Label1->setText(QString());
    about->FormShow();
    EXPECT_EQ(about->Label3->x(), 550);
    EXPECT_TRUE(about->Timer1->isActive());
    EXPECT_TRUE(about->Label1->isHidden());
    const QString prefix = QStringLiteral("Пользователь продукта: ");
    ASSERT_TRUE(about->Label1->text().startsWith(prefix));
    const QString name = about->Label1->text().mid(prefix.size());
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(name, name.toUpper());
}

// Worked numbers: from 550, each tick moves the title one pixel left, so 836 ticks reach 550 - 836
// = -286; the next tick puts it at 500 and the one after at 499. The second showing checks that
// FormShow puts the title back at 550 after it has run.
TEST_F(AboutTest, TitleRunsLeftAndComesBackFrom500) {
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        about->FormShow();
        // With the timer stopped, only the explicit Timer1Timer calls move the title.
        about->Timer1->stop(); // ticks are driven here
        EXPECT_EQ(about->Label3->x(), 550);
        for (int tick = 1; tick <= 836; ++tick)
            about->Timer1Timer();
        EXPECT_EQ(about->Label3->x(), -286);
        about->Timer1Timer();
        EXPECT_EQ(about->Label3->x(), 500);
        about->Timer1Timer();
        EXPECT_EQ(about->Label3->x(), 499);
    }
}

// Timer2 runs only while the window is shown. Each tick swaps green 202 at 500 ms with green 119
// at 250 ms, so the dark phase lasts half as long as the bright one.
TEST_F(AboutTest, DonationLineBlinksBrightAndDarkGreenWhileShown) {
    // Hidden, nothing blinks; shown, the line blinks; closed, it stops again.
    EXPECT_FALSE(about->Timer2->isActive());
    EXPECT_FALSE(about->Timer1->isActive());
    about->show();
    EXPECT_TRUE(about->Timer2->isActive());
    about->close();
    EXPECT_FALSE(about->Timer2->isActive());
    EXPECT_FALSE(about->Timer1->isActive());
    // After the close, the line is left bright at the 500 ms interval, which is where the ticks
    // below start.
    EXPECT_EQ(FontColour(about->Label5), QColor(0, 202, 0));
    EXPECT_EQ(about->Timer2->interval(), 500);

    about->Timer2Timer();
    EXPECT_EQ(FontColour(about->Label5), QColor(0, 119, 0));
    EXPECT_EQ(about->Timer2->interval(), 250);
    about->Timer2Timer();
    EXPECT_EQ(FontColour(about->Label5), QColor(0, 202, 0));
    EXPECT_EQ(about->Timer2->interval(), 500);

    // Any other colour stays.
    QPalette other = about->Label5->palette();
    // Green 201 is neither blink colour, so the tick changes neither the colour nor the interval.
    other.setColor(QPalette::WindowText, QColor(0, 201, 0));
    about->Label5->setPalette(other);
    about->Timer2Timer();
    EXPECT_EQ(FontColour(about->Label5), QColor(0, 201, 0));
    EXPECT_EQ(about->Timer2->interval(), 500);
}

// A pointer to the TForm3 member that holds the label, together with the static function that
// gives its URL, lets one loop drive all three links.
struct LinkCase {
    const char* name;
    QLabel* TForm3::*label;
    QUrl (*target)();
};

const LinkCase kLinks[] = {
    {"web", &TForm3::Label2, &TForm3::WebPage},
    {"mail", &TForm3::Label7, &TForm3::MailAddress},
    {"payment", &TForm3::Label8, &TForm3::PaymentPage},
};

// One set of addresses everywhere: the package's Homepage and Maintainer, the metainfo and the
// manual page name the same ones (the package check compares them).
TEST_F(AboutTest, LinksShowAndOpenTheProjectsAddresses) {
    // The shown text is compared only when it is given; the URL each static function returns is
    // always compared.
    const struct {
        const char* name;
        QLabel* TForm3::*label;
        QUrl (*target)();
        QString shown; // empty: the label names the service, not the address
        QString opened;
    } cases[] = {
        {"web", &TForm3::Label2, &TForm3::WebPage, QStringLiteral("orvandeks.ru/zvelta"),
         QStringLiteral("https://orvandeks.ru/zvelta/")},
        {"mail", &TForm3::Label7, &TForm3::MailAddress, QStringLiteral("zvelta@orvandeks.ru"),
         QStringLiteral("mailto:zvelta@orvandeks.ru")},
        {"payment",
         &TForm3::Label8,
         &TForm3::PaymentPage,
         {},
         QStringLiteral("https://orvandeks.ru/zvelta/donate?account=4100-2200-7300")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.target().toString(), c.opened);
        if (!c.shown.isEmpty()) {
            EXPECT_EQ((about.get()->*c.label)->text(), c.shown);
        }
    }
}

// The callback notes which widget has the focus, moves the focus to Memo1 and ends the run with
// Button1Click; on the second showing, the focus must be back on OK even though it was left on
// Memo1.
TEST_F(AboutTest, OpensWithTheFocusOnOkEachTime) {
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        QWidget* focused = nullptr;
        OnNextModal([&](QWidget*) {
            focused = QApplication::focusWidget();
            about->Memo1->setFocus(); // moved away before the next showing
            about->Button1Click();
        });
        about->exec();
        EXPECT_EQ(focused, about->Button1);
    }
}

// A press of either button turns the link red and its release turns it purple; only a left press
// released over the link opens it, and it opens exactly once.
TEST_F(AboutTest, LinksTurnRedOnPressPurpleOnReleaseAndOpenOnALeftClick) {
    about->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about.get()));
    for (const LinkCase& link : kLinks) {
        SCOPED_TRACE(link.name);
        QLabel* label = about.get()->*link.label;
        opened.clear();

        // The point (3, 3) lies inside each label, whatever size its text gives it.
        QTest::mousePress(label, Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_EQ(FontColour(label), QColor(255, 0, 0));
        EXPECT_TRUE(opened.empty());
        QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_EQ(FontColour(label), QColor(128, 0, 128));
        EXPECT_EQ(opened, std::vector<QUrl>{link.target()});

        opened.clear();
        QTest::mousePress(label, Qt::RightButton, {}, QPoint(3, 3));
        EXPECT_EQ(FontColour(label), QColor(255, 0, 0));
        QTest::mouseRelease(label, Qt::RightButton, {}, QPoint(3, 3));
        EXPECT_EQ(FontColour(label), QColor(128, 0, 128));
        EXPECT_TRUE(opened.empty());

        // A left press released away from the link is no click.
        QTest::mousePress(label, Qt::LeftButton, {}, QPoint(3, 3));
        // This release is outside the label, so it ends the press without a click but still leaves
        // the link purple.
        QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(-20, -20));
        EXPECT_EQ(FontColour(label), QColor(128, 0, 128));
        EXPECT_TRUE(opened.empty());
    }
}

// OK and the window system's close must both end exec, and both must leave the title and blink
// timers stopped; the timers are sampled inside the modal run to show they were running before the
// end.
TEST_F(AboutTest, OkAndTheWindowSystemsCloseEndTheModalShowingAndStopTheTitleAndTheBlink) {
    struct Case {
        const char* name;
        std::function<void(TForm3&)> end;
    };
    const Case cases[] = {
        {"OK", [](TForm3& f) { QTest::mouseClick(f.Button1, Qt::LeftButton); }},
        {"the window system's close", [](TForm3& f) { f.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool titleRan = false, lineBlinked = false;
        OnNextModal([&](QWidget*) {
            titleRan = about->Timer1->isActive();
            lineBlinked = about->Timer2->isActive();
            c.end(*about);
        });
        EndIfStillOpen(about.get());
        about->exec();
        EXPECT_TRUE(titleRan);
        EXPECT_TRUE(lineBlinked);
        EXPECT_FALSE(about->isVisible());
        EXPECT_FALSE(about->Timer1->isActive());
        EXPECT_FALSE(about->Timer2->isActive());
    }
}

// A QDialog normally rejects on Escape; here the window must still be visible after the key, and
// Button1Click then ends the run.
TEST_F(AboutTest, EscapeDoesNotCloseTheWindow) {
    bool stillOpen = false;
    OnNextModal([&](QWidget*) {
        QTest::keyClick(about.get(), Qt::Key_Escape);
        stillOpen = about->isVisible();
        about->Button1Click();
    });
    about->exec();
    EXPECT_TRUE(stillOpen);
}

// Without a mouse: each link is reached with Tab and opened with Enter or Space; a screen reader
// finds a link named by its text whose press action opens it.
TEST_F(AboutTest, LinksAreReachedAndOpenedFromTheKeyboardAndByScreenReaders) {
    about->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about.get()));
    for (const LinkCase& link : kLinks) {
        SCOPED_TRACE(link.name);
        QLabel* label = about.get()->*link.label;
        // The policy only needs to include TabFocus, so a policy that also takes click focus
        // passes.
        EXPECT_TRUE(label->focusPolicy() & Qt::TabFocus);
        // Return and Space must each open the link once, so the list is cleared before each key.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
            opened.clear();
            QTest::keyClick(label, key);
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], link.target());
        }
        // The label must present itself to assistive technology as a Link, named by its visible
        // text, with a press action that opens the same URL as a click.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Link);
        EXPECT_EQ(accessible->text(QAccessible::Name), label->text());
        ASSERT_NE(accessible->actionInterface(), nullptr);
        EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        opened.clear();
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // QTRY_COMPARE keeps processing events until the count matches or it times out, so an open
        // that is delivered later still counts.
        QTRY_COMPARE(opened.size(), 1u);
        EXPECT_EQ(opened[0], link.target());
    }
}

} // namespace
