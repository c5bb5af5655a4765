#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>

namespace kf {

// Opens a note on the window that has no loop of its own: whatever runs behind it goes on while
// it is open. The box is made once into `note` (named objectName, gone when closed) and takes
// the new texts when asked again while it is still open.
void OpenWindowNote(QPointer<QMessageBox>& note, QWidget* parent, const QString& objectName,
                    const QString& title, const QString& text, const QString& hint);

}  // namespace kf
