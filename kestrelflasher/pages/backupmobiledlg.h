#pragma once

#include "pages/jobdlg.h"

namespace kf {

// Backs the whole phone up: explains what happens, starts the backup job with one button and
// follows it to the reboot into recovery.
class CBackupMobileDlg : public CJobDlg {
    Q_OBJECT
public:
    enum ControlId {
        idStart = 1031,
        idPicture = 1033,
        idStepBar = 1034,
        idText = 1035,
        idProgress = 1036
    };

    explicit CBackupMobileDlg(QWidget* parent = nullptr);

    QLabel* Text() const { return m_pText; }

protected:
    void ShowIdle() override;
    void ShowRunning() override;
    bool OnStartJob() override;
    void ShowProblem(const QString& text) override;
    void ShowStatusText(const QString& text) override;
    QString SuccessText(const VerdictRequest& request,
                        const RecoveryVerdict& verdict) const override;

private:
    bool StartBackup();

    QLabel* m_pText;
};

}  // namespace kf
