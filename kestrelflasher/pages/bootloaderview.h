#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "devicelink/bootloaderactions.h"
#include "pages/pageview.h"

class QLabel;
class QProgressBar;

namespace kf {

class CHoverButton;

// Shown while the phone is in its bootloader: what getvar told of it, and what can be done
// there: boot a recovery image once, install one where a recovery partition exists, reboot.
// Every action is checked before a byte is sent; sending and the wait for recovery run on a
// worker thread, the page shows each stage and the verdict.
class CBootloaderView : public CPageView {
    Q_OBJECT
public:
    enum ControlId {
        idTitle = 1201,
        idFields = 1202,
        idBootImage = 1203,
        idInstallImage = 1204,
        idRebootSystem = 1205,
        idRebootRecovery = 1206,
        idRebootBootloader = 1207,
        idStatus = 1208,
        idProgress = 1209,
    };

    explicit CBootloaderView(QWidget* parent = nullptr);
    ~CBootloaderView() override;

    // Shows this phone and enables what it allows.
    void SetPhone(const BootloaderInfo& phone);
    // True while an action runs or its outcome is on show: the page stays until the user
    // leaves it or another phone comes.
    bool Holding() const { return m_busy || m_hasOutcome; }
    bool Busy() const { return m_busy; }
    void ClearOutcome() { m_hasOutcome = false; }
    // The phone has left its bootloader: its fields stay on show, its actions go.
    void PhoneLeft();
    QString StatusText() const;
    CHoverButton* Button(int id) const;

    // The file chooser and the question before an install; tests answer them.
    std::function<QString()> chooseImage;
    std::function<bool(const QString& question)> confirm;

    // The fields as the page shows them, "名称：值" one a line.
    static QString FieldsText(const BootloaderInfo& phone);

private:
    void StartImageAction(BootloaderAction action);
    void StartReboot(const QString& target);
    // Runs work on the worker thread; its text comes back to the page's thread. An action that
    // worked and `leaves` the bootloader takes the phone's actions off the page.
    void RunWorker(bool leaves, std::function<QString()> work);
    void SetStatus(const QString& text, bool error);
    void SetBusy(bool busy);

    std::optional<BootloaderInfo> m_phone;
    QLabel* m_pTitle;
    QLabel* m_pFields;
    QLabel* m_pStatus;
    QProgressBar* m_pProgress;
    bool m_busy = false;
    bool m_hasOutcome = false;
    std::atomic<bool> m_closing{false};
    ProcessStop m_stop;
    std::thread m_worker;
};

}  // namespace kf
