#include "mainwindow/browsersurface.h"

#include <QQuickWidget>

namespace kf {

void PrepareWindowForBrowsers(QWidget* window) {
    static const QString kName = QStringLiteral("browserSurface");
    if (!window || window->findChild<QQuickWidget*>(kName, Qt::FindDirectChildrenOnly)) {
        return;
    }
    // The kind of widget the engine's views draw with, so it asks for what they will ask for,
    // on every platform. Never shown, it never renders: its presence alone decides how the
    // window's native window is made.
    auto* anchor = new QQuickWidget(window);
    anchor->setObjectName(kName);
    anchor->setGeometry(0, 0, 0, 0);
    anchor->hide();
}

}  // namespace kf
