// Renders the program's SVG icon into the PNG sizes of the desktop's icon theme:
//   kf-render-icon ICON.svg OUTPUT-FOLDER NAME SIZE...
// writes OUTPUT-FOLDER/<size>x<size>/apps/NAME.png for each size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    // Needs the program name, the SVG, the folder, the name and at least one size. Usage errors
    // exit with 2 and read or write failures exit with 1.
    if (args.size() < 5) {
        err << "usage: kf-render-icon ICON.svg OUTPUT-FOLDER NAME SIZE...\n";
        return 2;
    }
    // Loaded once and drawn again at each size.
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        err << "kf-render-icon: cannot read " << args[1] << '\n';
        return 1;
    }
    for (const QString& text : args.mid(4)) {
        bool ok = false;
        const int size = text.toInt(&ok);
        // Each size must be from 1 to 4096. A bad size ends the run, leaving the sizes before it
        // already written.
        if (!ok || size < 1 || size > 4096) {
            err << "kf-render-icon: bad size " << text << '\n';
            return 2;
        }
        // Filled transparent so that areas the SVG leaves unpainted stay clear in the PNG.
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // Scoped so that the painter ends before the image is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            svg.render(&painter);
        }
        // For example, folder "out" and size 48 give "out/48x48/apps".
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(folder, args[3]);
        if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
            err << "kf-render-icon: cannot write " << file << '\n';
            return 1;
        }
    }
    return 0;
}
