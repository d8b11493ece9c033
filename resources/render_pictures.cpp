// Renders the program's vector drawings to the PNG pictures it carries. The program itself
// draws no SVG at run time: pre-rendered pictures spare it the SVG library and its plugin at
// every start. Run scripts/render-pictures.sh after changing a drawing.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: render_pictures IN.svg OUT.png WIDTH HEIGHT opaque|clear\n");
        return 2;
    }
    const int width = QString::fromLocal8Bit(argv[3]).toInt();
    const int height = QString::fromLocal8Bit(argv[4]).toInt();
    const bool opaque = QString::fromLocal8Bit(argv[5]) == QStringLiteral("opaque");
    QSvgRenderer drawing(QString::fromLocal8Bit(argv[1]));
    if (!drawing.isValid())
        return 1;
    QImage image(width, height, opaque ? QImage::Format_RGB888 : QImage::Format_ARGB32);
    image.fill(opaque ? Qt::white : Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing.render(&painter);
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
