#include "controls/taborder.h"

#include <QWidget>

namespace kf {

QList<QWidget*> TabStopsWithin(QWidget* container) {
    QList<QWidget*> stops;
    if (!container) {
        return stops;
    }
    // The chain runs round the whole window; a widget made later joins it at the end, so the
    // container's widgets need not follow one another.
    for (QWidget* w = container->nextInFocusChain(); w && w != container;
         w = w->nextInFocusChain()) {
        if (container->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) {
            stops << w;
        }
    }
    return stops;
}

void ChainTabOrder(const QList<QWidget*>& widgets) {
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (!w) {
            continue;
        }
        if (previous) {
            QWidget::setTabOrder(previous, w);
        }
        previous = w;
    }
}

}  // namespace kf
