#pragma once

// The market and wizard part of a journey, shared by the journeys that reach it another way
// (a phone of today that first goes through its bootloader into TWRP).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace kf {
class CBrushRomView;
class CMainFrame;
}  // namespace kf

namespace kftest {

class MarketSite;

// The local market serving one package (its metadata as given) and a fresh documents folder,
// so the package is downloaded rather than found; the program's market is this one for as long
// as it lives. Made before the window.
class MarketJourney {
public:
    explicit MarketJourney(const QByteArray& metadata = {});
    ~MarketJourney();
    MarketJourney(const MarketJourney&) = delete;
    MarketJourney& operator=(const MarketJourney&) = delete;

    QString Name() const { return m_name; }
    QString error;

private:
    QString m_name;
    QTemporaryDir m_tmp;
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    // Jobs claim the phone in the private temporary folder: one of the journey's own, so that
    // test programs running side by side (other builds' too) never refuse each other's jobs.
    QTemporaryDir m_scratch;
    QByteArray m_oldTmpDir;
    std::unique_ptr<MarketSite> m_site;
    friend QStringList FlashThroughTheWizard(kf::CMainFrame&, MarketJourney&, const QString&,
                                             const std::function<void(kf::CBrushRomView*)>&);
};

// With the window up, its market page ready (MainPageReady, called as soon as the window shows)
// and its phone connected, as a user does it: the market page's download
// button fetches the package, its flash button hands it to the wizard, next, next, and the
// phone's return (found by the device search itself) brings the verdict to step 3; "完 成" goes
// back to the market. atOptions runs on the options step. Returns the wizard's lines at the end.
QStringList FlashThroughTheWizard(kf::CMainFrame& frame, MarketJourney& market,
                                  const QString& screens,
                                  const std::function<void(kf::CBrushRomView*)>& atOptions = {});

}  // namespace kftest
