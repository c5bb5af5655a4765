#pragma once

#include <QList>

class QWidget;

namespace kf {

// The widgets inside a container that Tab can reach, in the order Tab reaches them now.
QList<QWidget*> TabStopsWithin(QWidget* container);
// Makes Tab go through the widgets in the given order (null entries are skipped).
void ChainTabOrder(const QList<QWidget*>& widgets);

}  // namespace kf
