#pragma once

#include "pages/pageview.h"

class QListWidget;

namespace kf {

// The downloads page: two lists side by side over a background picture. The market page
// shows and drives the downloads; nothing selects this page yet.
class CDownloadView : public CPageView {
    Q_OBJECT
public:
    explicit CDownloadView(QWidget* parent = nullptr);
    QListWidget* LeftList() const { return m_pList1033; }
    QListWidget* RightList() const { return m_pList1032; }

private:
    QListWidget* m_pList1033;
    QListWidget* m_pList1032;
};

}  // namespace kf
