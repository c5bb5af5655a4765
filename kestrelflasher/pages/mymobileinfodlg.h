#pragma once

#include <QDateTime>
#include <QImage>
#include <QWidget>

#include "devicelink/phoneinfo.h"

class QLabel;

namespace kf {

class CBmpProgCtrl;
class CHoverButton;
class CLargeScreenView;
class CPreviewRect;

// What the phone is (model, maker, versions, root, storage) beside its live screen, with
// commands to copy or save the screenshot.
class CMyMobileInfoDlg : public QWidget {
    Q_OBJECT
public:
    enum ControlId {
        idModel = 1013,
        idMaker = 1014,
        idBootloader = 1015,
        idBaseband = 1016,
        idAndroid = 1017,
        idBuild = 1018,
        idKernel = 1019,
        idRooted = 1020,
        idPhoneCaption = 1021,
        idDataText = 1022,
        idSdcardText = 1023,
        idDataBar = 1050,
        idSdcardBar = 1051,
        idPreview = 1054,
        idSdcardCaption = 1055,
        idCarrier = 1056,
        idTitle = 1057,
        idInfoCaption = 1058,
        idSave = 1069,
        idEnlarge = 1070,  // "预览": the live screen, larger
        idCopy = 1071,
        idAskRoot = 1072,  // asks su again where root was not granted
    };
    static constexpr int kWidth = 725;
    static constexpr int kHeight = 468;
    static constexpr int kBarRange = 273;

    explicit CMyMobileInfoDlg(QWidget* parent = nullptr);
    ~CMyMobileInfoDlg() override;

    // The record the dialog reads (the main window's).
    void SetPhoneInfo(SharedPhoneInfo* info) { m_pPhoneInfo = info; }

    // Fills every label and both storage bars from the phone record.
    void RefreshInfo();
    void CopyScreenshot();
    void SaveScreenshot();
    // Opens (or raises) a window with the live screen as large as the desktop allows; it
    // follows every new screenshot while it is open.
    void ShowLargeScreen();
    CLargeScreenView* LargeScreenWindow() const { return m_pLargeView; }
    // Whether the details or the large screen is shown (capture runs only then).
    bool LiveScreenShown() const;

    // The name offered when saving a screenshot taken at that moment: 20120102090503 followed
    // by the milliseconds without leading zeros.
    static QString SuggestedScreenshotName(const QDateTime& now);
    // Writes the picture in the format its name asks for (BMP for .bmp, else PNG or the
    // suffix's format); false with a reason.
    static bool WriteScreenshot(const QImage& picture, const QString& path, QString* error);

    QLabel* Label(int id) const;
    CBmpProgCtrl* Bar(int id) const;
    CPreviewRect* Preview() const { return m_pPreview; }
    CHoverButton* Button(int id) const;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowScreenshot();
    void UpdateLargeScreen();
    void ShowStorage(const QString& total, const QString& free, CBmpProgCtrl* bar, QLabel* text,
                     const QString& absentText = {});
    QImage CurrentScreenshot() const;

    SharedPhoneInfo* m_pPhoneInfo = nullptr;
    CPreviewRect* m_pPreview;
    CBmpProgCtrl* m_pDataBar;
    CBmpProgCtrl* m_pSdcardBar;
    CLargeScreenView* m_pLargeView = nullptr;
};

}  // namespace kf
