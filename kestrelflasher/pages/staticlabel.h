#pragma once

#include <QColor>
#include <QLabel>
#include <QRect>
#include <QString>

namespace kf {

// A static text of the program's dialogs: placed in pixels, named by its id, its background
// filled with the dialog's brush so that it reads on the panel behind it.
inline QLabel* CreateStatic(QWidget* parent, int id, const QRect& place, const QColor& brush,
                            const QString& text = {}) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::number(id));
    label->setGeometry(place);
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, brush);
    pal.setColor(QPalette::WindowText, QColor(0x33, 0x47, 0x5B));
    label->setPalette(pal);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace kf
