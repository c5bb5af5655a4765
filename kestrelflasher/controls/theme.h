#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace kf {

// The program's look: every window paints with these.
inline const QColor kPanelColour{236, 243, 251};
inline const QColor kCaptionColour{0, 108, 183};
inline const QColor kTransparentKey{255, 0, 255};
// The ring round the control that has the keyboard focus: seen on the blue banner and on the
// light panels alike.
inline const QColor kFocusColour{240, 160, 32};

// The user-interface font family; start-up substitutes an installed CJK face for it.
inline QString UiFontFamily() {
    return QStringLiteral("微软雅黑");
}

inline QFont UiFont(qreal points) {
    QFont font(UiFontFamily());
    font.setPointSizeF(points);
    return font;
}

inline QFont UiPixelFont(int pixels) {
    QFont font(UiFontFamily());
    font.setPixelSize(pixels);
    return font;
}

}  // namespace kf
