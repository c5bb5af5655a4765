#pragma once

#include <QString>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "capture/androidraw.h"
#include "parsers/dfoutput.h"

namespace kf {

enum PhoneState : int { phoneConnected = 0, phoneAbsent = 1 };

// The phone's shell tools: toolbox (Android 1-5), toybox (6 and later); busybox beside either
// when someone installed it.
enum class ShellKind { unknown, toolbox, toybox };
// How root is reached, if at all: `su -c CMD` (Magisk and the su apps), `su 0 CMD` (the debug
// build's su), or adbd itself running as root (`adb shell id` gives uid 0, or remount works).
enum class SuFlavour { none, dashC, uidFirst, adbdRoot };
// The recovery the phone boots into, where the probe can tell.
enum class RecoveryKind { unknown, clockworkMod, twrp, stock };

// Where the phone runs now: Android, or a recovery it is already in (adb state `recovery`):
// TWRP (its `twrp` command answers) or another one, which can only take a package by sideload.
enum class PhoneMode { android, twrp, otherRecovery };

// What a phone is and has, learnt once per connection; every later command follows it.
struct PhoneShape {
    int sdk = 0;  // ro.build.version.sdk; 0 when the phone did not say
    ShellKind shell = ShellKind::unknown;
    bool busybox = false;        // `busybox` answers
    bool shellProtocol = false;  // adb shell keeps bytes and exit codes (Android 7+)
    bool execOut = false;        // `adb exec-out` exists (Android 5+)
    // The shell may read /dev/graphics/fb0 (before Android 4.3). Until the probe has learnt
    // otherwise, a phone is taken the way the program always took phones.
    bool fb0Readable = true;
    bool screencap = false;  // /system/bin/screencap exists
    SuFlavour su = SuFlavour::none;
    bool ab = false;  // ro.build.ab_update: packages go to the other slot, no /cache
    QString slotSuffix;
    bool cacheRecovery = false;  // /cache/recovery exists
    QString sdcardPath;          // where the card really is mounted; empty without one
    RecoveryKind recovery = RecoveryKind::unknown;
    // The phone did not say its SDK level in time: what it is stays unknown (never a 2011
    // phone), and the capture tries its ways until one works.
    bool unsure = false;
    // ro.serialno, the name TWRP gives the phone's backup folder: empty when the answer is no
    // serial (a complaint, blanks, a path).
    QString ProbeSerialNumber(const QString& serial);
    // The first display's id where the phone lists several (Android 10+): screencap is told
    // which one, or it warns and may take another. Empty with one display.
    QString displayId;
    PhoneMode mode = PhoneMode::android;

    bool InRecovery() const { return mode != PhoneMode::android; }
    bool Rooted() const { return su != SuFlavour::none; }
    // A phone the 2011 way of working fits: its framebuffer can be read through adb.
    bool OldStyle() const { return fb0Readable; }
};

// The first SDK level at which the shell may no longer read the framebuffer device.
constexpr int kSdkFramebufferClosed = 18;
// The first SDK level of exec-out and of the shell protocol.
constexpr int kSdkExecOut = 21;
constexpr int kSdkShellProtocol = 24;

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
    QString strSecurityPatch;  // phones of today only: 2024-05-05
    QString strBuildId;        // phones of today only: ro.build.display.id
    PhoneShape shape;
    CAndroidRaw screenshot;
};

// A long text (the build description, the kernel) as a row shows it: its first 50 characters
// and "...". The record keeps the whole text.
QString ShortForDisplay(const QString& text);

// Every text field by its name, in the record's order (the state and screenshot are not texts).
struct PhoneInfoText {
    const char* name;
    QString PhoneInfo::*member;
};
const std::vector<PhoneInfoText>& PhoneInfoTexts();

// State absent, every text empty (the ROM path too), the shape unknown; the screenshot stays.
void ClearPhoneInfo(PhoneInfo& info);
// Learns the shape of the phone named by info.strSerial, then fills every text but the serial
// and the ROM path the way that phone answers: a phone whose framebuffer can be read is asked
// as such phones always were; others through toybox, getprop, su and the card's real mount.
// stopRequested, checked between queries, ends the probe early when its owner goes away.
// suAsking is called just before su is asked, which may wait for the user's answer on the
// phone (Magisk's grant prompt).
void ProbePhone(PhoneInfo& info, const std::function<bool()>& stopRequested = {},
                const std::function<void()>& suAsking = {});

// A phone already in a recovery (adb state `recovery`), named by info.strSerial; twrp: TWRP's
// command answered. A recovery's ro.build.* props describe its own build, not the phone's
// Android, so only what holds there is read: maker, model (else the device name), bootloader,
// A/B and slot, the card and storage. Android's version, build, patch, kernel, baseband and
// root stay empty; no su is asked and no screen is captured.
void ProbeRecoveryPhone(PhoneInfo& info, bool twrp,
                        const std::function<bool()>& stopRequested = {});

// The one record the main frame owns, shared between threads. Readers take a snapshot and
// never see a half-written record: the device search builds its result aside and publishes it
// whole.
// Learns the shape alone (the first queries of ProbePhone).
PhoneShape ProbeShape(const QString& serial, const std::function<void()>& suAsking = {});
// What follows from the SDK level alone (0: unknown, an unsure shape that is never taken the old
// way): enough to take a screenshot with one query; screencap is assumed from Android 4.0.
PhoneShape ShapeForSdk(int sdk);
// ro.serialno, the name TWRP gives the phone's backup folder: empty when the answer is no
// serial (a complaint, blanks, a path).
QString ProbeSerialNumber(const QString& serial);
// The first display's id of a phone that lists several displays; empty otherwise or on phones
// before Android 10, which have no such listing.
QString ProbeFirstDisplay(const QString& serial, const PhoneShape& shape);
// The SDK level; 0 when the phone gave no number, even after a retry with a longer limit.
int ProbeSdk(const QString& serial);
// The sizes of the mount that holds a phone path, by the shell the shape names.
std::optional<parsers::DfMount> DiskSpaceOfPath(const QString& serial, const PhoneShape& shape,
                                                const QString& phonePath);
// "uid=0(root) ..." from `id`, `su -c id` or `su 0 id`; refusals and "not found" are not.
bool SaysUidZero(const QString& idOutput);

class SharedPhoneInfo {
public:
    PhoneInfo Snapshot() const;
    // Replaces everything but the screenshot and the ROM path, in one step. (A search empties
    // the ROM path with SetRomPath when it starts over, so a path chosen while it probes stays.)
    void PublishProbe(const PhoneInfo& probed);
    void SetRomPath(const QString& path);
    void SetScreenshot(const CAndroidRaw& shot);
    // The screenshot with a copy scaled down for the details page, made on the thread that
    // captured it so the user-interface thread never scales a full frame.
    void SetScreenshot(const CAndroidRaw& shot, const QImage& preview);
    CAndroidRaw Screenshot() const;
    QImage ScreenPreview() const;
    // While su waits for the user to allow root on the phone, the details page says so.
    void SetRootPromptShown(bool shown);
    bool RootPromptShown() const;

private:
    mutable std::mutex m_lock;
    PhoneInfo m_info;
    QImage m_preview;
    bool m_rootPrompt = false;
};

}  // namespace kf
