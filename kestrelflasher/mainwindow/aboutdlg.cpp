/*
 * Builds the fixed-size about box: the program icon, two text lines and a default OK button that
 * accepts. Every place is given in dialog units and turned into pixels.
 */
#include "mainwindow/aboutdlg.h"

#include <QLabel>
#include <QPushButton>

#include "controls/bitmapresource.h"
#include "controls/theme.h"

namespace kf {

namespace {

// The box is laid out in dialog units of its 9-point font.
QRect Dlu(int x, int y, int w, int h) {
    // Integer division rounds down: Dlu(0, 0, 170, 62) gives 297×124 pixels.
    return {x * 7 / 4, y * 2, w * 7 / 4, h * 2};
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("关于 KestrelFlasher"));
    setFont(UiFont(9));
    setFixedSize(Dlu(0, 0, 170, 62).size());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kPanelColour);
    setPalette(pal);

    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon(40));
    // A zero-size rectangle only supplies the corner (24, 28); the icon is 40×40 real pixels.
    icon->setGeometry(QRect(Dlu(14, 14, 0, 0).topLeft(), QSize(40, 40)));

    auto* name = new QLabel(QStringLiteral("KestrelFlasher, Version 1.0"), this);
    // Each 16-pixel-high line grows 2 pixels above and below, to 20.
    name->setGeometry(Dlu(42, 14, 119, 8).adjusted(0, -2, 0, 2));
    auto* line = new QLabel(tr("安卓手机刷机、备份与还原工具"), this);
    line->setGeometry(Dlu(42, 26, 119, 8).adjusted(0, -2, 0, 2));

    auto* ok = new QPushButton(tr("确定"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    ok->setGeometry(Dlu(113, 41, 50, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace kf
