#include "Look.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QScreen>

#include <cstring>

namespace {

class BulletStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022; // the bullet, cp1251 149
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0; // never show a typed character, not even for a moment
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle* TheBulletStyle() {
    static QStyle* style = [] {
        auto* s = new BulletStyle;
        s->setParent(qApp);
        return s;
    }();
    return style;
}

QFont Font(const char* family, int pixelHeight, bool bold) {
    QFont font(LayoutFace(family));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

// Reads one of our PNG pictures. With the format named and detection off, Qt's reader goes
// straight to its own PNG decoder; otherwise it loads every image format plugin (and the JPEG
// library) first, to ask each whether it reads PNG.
QImage ReadPng(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace

QString LayoutFace(const char* layoutFamily) {
    static const struct {
        const char* layoutFamily;
        const char* standIn;
    } kStandIns[] = {
        {"Courier New", "Liberation Mono"},
        {"Arial", "Liberation Sans"},
        // No face on Linux has the metrics of "MS Sans Serif", and fontconfig's own fallback
        // for it is too wide for the layouts; the Arial-metric Liberation Sans comes nearest.
        {"MS Sans Serif", "Liberation Sans"},
    };
    for (const auto& entry : kStandIns)
        if (std::strcmp(entry.layoutFamily, layoutFamily) == 0)
            return QString::fromLatin1(entry.standIn);
    return QString::fromLatin1(layoutFamily);
}

QIcon Picture(const char* name) {
    const QString path = QStringLiteral(":/zvelta/") + QString::fromLatin1(name);
    QIcon picture(QPixmap::fromImage(ReadPng(path + QStringLiteral(".png"))));
    if (qApp->devicePixelRatio() > 1.0) {
        QImage twice = ReadPng(path + QStringLiteral("@2x.png"));
        twice.setDevicePixelRatio(2.0);
        picture.addPixmap(QPixmap::fromImage(twice));
    }
    return picture;
}

QFont CourierBold(int pixelHeight) {
    return Font("Courier New", pixelHeight, true);
}
QFont ArialFont(int pixelHeight) {
    return Font("Arial", pixelHeight, false);
}
QFont SansSerif8() {
    return Font("MS Sans Serif", 11, false);
}

TBevelPanel::TBevelPanel(QWidget* parent, Bevel inner, Bevel outer)
    : QFrame(parent), inner_(inner), outer_(outer) {
    setAutoFillBackground(true);
}

void TBevelPanel::SetBevels(Bevel inner, Bevel outer) {
    inner_ = inner;
    outer_ = outer;
    update();
}

void TBevelPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    QRect box = rect().adjusted(0, 0, -1, -1);
    auto draw = [&](Bevel bevel) {
        if (bevel == Bevel::None)
            return;
        const QColor topLeft = bevel == Bevel::Raised ? light : dark;
        const QColor bottomRight = bevel == Bevel::Raised ? dark : light;
        painter.setPen(topLeft);
        painter.drawLine(box.topLeft(), box.topRight());
        painter.drawLine(box.topLeft(), box.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomRight());
        box.adjust(1, 1, -1, -1);
    };
    draw(outer_);
    draw(inner_);
}

void SetBulletMask(QLineEdit* field, bool masked) {
    if (field->style() != TheBulletStyle())
        field->setStyle(TheBulletStyle());
    field->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

bool HasBulletMask(const QLineEdit* field) {
    return field->echoMode() == QLineEdit::Password;
}

void CentreOnScreen(QWidget* window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        QRect frame = window->frameGeometry();
        frame.moveCenter(area.center());
        window->move(frame.topLeft());
    }
}

void Place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(left, top, width, height);
}

void TComboBox::hidePopup() {
    QComboBox::hidePopup();
    if (OnCloseUp)
        OnCloseUp();
}
