#pragma once

#include <QHeaderView>
#include <QPixmap>

#include "controls/mglistctrlbase.h"

namespace kf {

// The list of backups in the restore dialog: tall light rows with a picture before the name,
// a line under each row and no column header.
class CRestoreListCtrl : public CMgListCtrlBase {
    Q_OBJECT
public:
    // A header that takes no room and offers no column resizing.
    class CReportHeaderCtrl : public QHeaderView {
    public:
        explicit CReportHeaderCtrl(QWidget* parent = nullptr);
        QSize sizeHint() const override { return {0, 0}; }
    };

    static constexpr int kRowHeight = 40;

    explicit CRestoreListCtrl(QWidget* parent = nullptr);

    // "name, width; name, alignment, width; ..." (alignment 1 centre, 2 right, else left).
    // False as soon as a column cannot be added.
    bool SetColumns(const QString& columns);
    void SetSmallImage(const QPixmap& picture) { m_smallImage = picture; }

protected:
    int DrawCellText(QPainter* dc, int row, int col, const QRect& cell) override;

private:
    CReportHeaderCtrl* m_pHeader;
    QPixmap m_smallImage;
};

}  // namespace kf
