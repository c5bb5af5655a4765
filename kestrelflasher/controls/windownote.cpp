#include "controls/windownote.h"

#include <QGridLayout>
#include <QSpacerItem>

namespace kf {

void OpenWindowNote(QPointer<QMessageBox>& note, QWidget* parent, const QString& objectName,
                    const QString& title, const QString& text, const QString& hint) {
    if (!note) {
        note = new QMessageBox(QMessageBox::Information, title, QString(), QMessageBox::Ok, parent);
        note->setObjectName(objectName);
        note->setAttribute(Qt::WA_DeleteOnClose);
    }
    note->setWindowTitle(title);
    note->setText(text);
    note->setInformativeText(hint);
    // Wide enough that the hint reads in two lines rather than a narrow column (the box lays
    // itself out anew with each text).
    if (auto* grid = qobject_cast<QGridLayout*>(note->layout())) {
        grid->addItem(new QSpacerItem(360, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    note->open();
}

}  // namespace kf
