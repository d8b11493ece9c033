// Звельта: keeps short secret keys in password-protected lists and hands any of them to the
// clipboard with one click.

#include "KeyListStore.h"
#include "Platform.h"
#include "ProgramWindows.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zvelta"));
    QApplication::setDesktopFileName(QStringLiteral("zvelta"));
    QApplication::setApplicationVersion(QStringLiteral(ZVELTA_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zvelta/key.svg")));

    try {
        Platform::OpenStore();
    } catch (const StoreOpenError& error) {
        Platform::ShowErrorReport(nullptr, QString::fromUtf8(error.what()));
        return 1;
    }

    // Creating the key pad runs the whole start-up, dialogs included, before the loop starts.
    Form1 = new TForm1;
    Form1->FormCreate();
    CreateProgramWindows();
    Form1->show();
    const int result = QApplication::exec();
    DestroyProgramWindows();
    delete Form1;
    return result;
}
