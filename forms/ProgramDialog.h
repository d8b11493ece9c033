#pragma once
// What the program's dialogs (TForm2 … TForm5) have in common: a dialog frame without title-bar
// buttons, a caption, a client area of a given size, the default font, centring on the screen
// before the show handler runs, and no way out through Escape or the window system's close
// unless the window says so itself (in its closeEvent).

#include <QDialog>

class TProgramDialog : public QDialog {
public:
    enum class Frame { Fixed, Sizeable };

    // The show handler, run on every show the program makes, once the window is centred.
    virtual void FormShow() = 0;

protected:
    TProgramDialog(QWidget* parent, Qt::WindowFlags flags, const QString& caption, int clientWidth,
                   int clientHeight, Frame frame = Frame::Fixed);

    void showEvent(QShowEvent* event) override;
    // Escape and the window system's close end no dialog of the program by themselves: its own
    // buttons do (or its closeEvent accepts).
    void reject() override;
};
