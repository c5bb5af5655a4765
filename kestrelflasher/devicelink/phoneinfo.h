#pragma once

#include <QString>
#include <functional>
#include <mutex>
#include <vector>

#include "capture/androidraw.h"

namespace kf {

enum PhoneState : int { phoneConnected = 0, phoneAbsent = 1 };

// What the program knows about the current phone. Texts hold adb's output as printed (line
// breaks included) unless noted.
struct PhoneInfo {
    int nState = phoneAbsent;
    QString strSerial;
    QString strBootloader;
    QString strModel;
    QString strAndroidVersion;
    QString strRomPath;
    QString strRecoveryLog;
    QString strManufacturer;
    QString strCarrier;
    QString strBuildDescription;
    QString strFingerprint;
    QString strRooted;
    QString strKernelVersion;
    QString strDataTotal;
    QString strDataFree;
    QString strSdcardTotal;
    QString strSdcardFree;
    QString strBaseband;
    CAndroidRaw screenshot;
};

// Every text field by its name, in the record's order (the state and screenshot are not texts).
struct PhoneInfoText {
    const char* name;
    QString PhoneInfo::*member;
};
const std::vector<PhoneInfoText>& PhoneInfoTexts();

// State absent, every text empty (the ROM path too); the screenshot stays.
void ClearPhoneInfo(PhoneInfo& info);
// Fills every text but the serial and the ROM path from the phone named by info.strSerial.
// stopRequested, checked between queries, ends the probe early when its owner goes away.
void ProbePhone(PhoneInfo& info, const std::function<bool()>& stopRequested = {});

// The one record the main frame owns, shared between threads. Readers take a snapshot and
// never see a half-written record: the device search builds its result aside and publishes it
// whole.
class SharedPhoneInfo {
public:
    PhoneInfo Snapshot() const;
    // Replaces everything but the screenshot and the ROM path, in one step. (A search empties
    // the ROM path with SetRomPath when it starts over, so a path chosen while it probes stays.)
    void PublishProbe(const PhoneInfo& probed);
    void SetRomPath(const QString& path);
    void SetScreenshot(const CAndroidRaw& shot);
    CAndroidRaw Screenshot() const;

private:
    mutable std::mutex m_lock;
    PhoneInfo m_info;
};

}  // namespace kf
