/*
 * Tests CDownloadThread, the in-process download engine. It runs against nginx and a FaultServer
 * that answers with scripted faults, and checks resume with Range and If-Range, progress reports,
 * status texts, time limits and the bytes left in the file. A MarketStub collects the messages the
 * engine posts (progress, completed, failed). The fixture's Run starts a download, waits until the
 * stub records an outcome for that URL, then reads the engine's last status text for it. Tests
 * that run the same URL more than once clear market.messages in between, so Outcome and Progress
 * see only the latest run.
 */
#include "downloads/downloadthread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "marketstub.h"
#include "support/testservers.h"

namespace {

using namespace kftest;
using kf::CDownloadThread;

// A file that cannot be opened reads back as an empty array, which the comparisons then treat as
// wrong content.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Truncates first, so the file holds exactly the given bytes and makes a known partial file to
// resume from.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

class DownloadJob : public ::testing::Test {
protected:
    // Each test gets a fresh engine, after checking that nginx is up.
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(nginx.Started()) << nginx.StartError().toStdString();
        job = std::make_unique<CDownloadThread>();
    }
    QString Local(const QString& name) const { return dir.filePath(name); }
    // Runs one download to its end; the status text of that end.
    QString Run(const QString& url, const QString& path) {
        job->BeginDownload(url, path);
        EXPECT_TRUE(WaitFor([&] { return market.Outcome(url) != 0; })) << url.toStdString();
        return job->LastStatusText(url);
    }

    NginxServer nginx;
    FaultServer fault;
    QTemporaryDir dir;
    MarketStub market;
    // Declared last, so it is destroyed first: the engine goes before the stub, the folder and the
    // servers it uses. The two-download test relies on this when it resets the engine while
    // downloads still hang.
    std::unique_ptr<CDownloadThread> job;
};

TEST_F(DownloadJob, CutDownloadResumesFromTheFilesLengthToTheSameBytes) {
    const QByteArray source = nginx.Put("rom.bin", RandomBytes(3 * 1024 * 1024, 3));
    const QString url = nginx.Url("/rom.bin");
    const QString path = Local("rom.bin");

    EXPECT_EQ(Run(url, path), "Success");
    EXPECT_EQ(market.Outcome(url), kf::WM_DOWNLOAD_COMPLETED);
    EXPECT_EQ(FileSha256(path), Sha256(source));
    // A download with no file on disk sends no Range header and gets a plain 200.
    EXPECT_TRUE(nginx.AccessLog().last().contains("200 range=[-]")) << "no Range when fresh";

    // QRandomGenerator::bounded(1, size - 1) excludes the upper bound, so the cut is between 1 and
    // size - 2. The partial file is never empty and never whole.
    const int cut = QRandomGenerator::global()->bounded(1, int(source.size()) - 1);
    SCOPED_TRACE(cut);
    WriteFile(path, source.left(cut));
    market.messages.clear();
    EXPECT_EQ(Run(url, path), "Success");
    EXPECT_EQ(FileSha256(path), Sha256(source));
    // The resume must ask for exactly the kept length. A cut of 12345 must appear as "206
    // range=[bytes=12345-]".
    EXPECT_TRUE(nginx.AccessLog().last().contains(QStringLiteral("206 range=[bytes=%1-]").arg(cut)))
        << nginx.AccessLog().last().toStdString();
    // Every message posted for the resumed run must have reached the stub on the thread that owns
    // the engine.
    for (const auto& m : market.messages) {
        EXPECT_TRUE(m.onOwnerThread);
    }
}

TEST_F(DownloadJob, ProgressEvery500msCarriesFileLengthRemainingLengthAndRate) {
    const QByteArray source = nginx.Put("slow/rom.bin", RandomBytes(600 * 1024, 4));
    const QString url = nginx.Url("/slow/rom.bin");
    const QString path = Local("slow.bin");
    WriteFile(path, source.left(100 * 1024));
    EXPECT_EQ(Run(url, path), "Success");
    EXPECT_EQ(FileSha256(path), Sha256(source));

    // Each progress entry holds three fields: the file's current length, the length still to come
    // (0 until headers arrive), and a rate.
    const auto progress = market.Progress(url);
    ASSERT_GE(progress.size(), 2u);
    qint64 lastLength = 0;
    for (const QStringList& p : progress) {
        ASSERT_EQ(p.size(), 3);
        const qint64 length = p[0].toLongLong();
        EXPECT_GE(length, lastLength);
        EXPECT_LE(length, source.size());
        lastLength = length;
        // A resumed download counts only the remaining bytes.
        EXPECT_TRUE(p[1] == "0" || p[1].toLongLong() == 500 * 1024) << p[1].toStdString();
        EXPECT_GE(p[2].toLongLong(), 0);
    }
    EXPECT_GT(progress.back()[2].toLongLong(), 0);
    // The final length must pass the 100 KiB already on disk, so the count includes the kept part
    // plus the new bytes.
    EXPECT_GT(lastLength, 100 * 1024);
}

// Each case starts from a partial file (or none) and ends with the resource byte for byte, or
// with a failure whose text names the reason and a file holding only true bytes (or no file).
TEST_F(DownloadJob, OnlyTheResourcesBytesReachTheFileWhateverTheServerSends) {
    const QByteArray rom = nginx.Put("rom.bin", RandomBytes(64 * 1024, 5));
    nginx.Put("norange/rom.bin", rom);
    nginx.Put("forbidden/rom.bin", rom);
    nginx.Put("error/rom.bin", rom);
    RefusedPort refused;
    const QByteArray prefix = rom.left(1000);
    // FaultServer's resource body; resPrefix, its first 1000 bytes, stands for a partial file of
    // it.
    const QByteArray res = FaultServer::Body(FaultServer::kResourceSize);
    const QByteArray resPrefix = res.left(1000);
    const QString romSha = QString::fromLatin1(Sha256(rom));
    const QString resSha = QString::fromLatin1(Sha256(res));
    // An empty optional means the case expects the file to be gone afterwards.
    const std::optional<QByteArray> none;
    // A kept validator with ETag "v1", no Last-Modified and the full resource length, as a
    // finished earlier attempt would have stored it.
    const kf::CResourceValidator v1{"\"v1\"", {}, FaultServer::kResourceSize};
    struct Case {
        QString url;
        // An empty value means no partial file is written before the case runs.
        QByteArray before;  // the partial file the download starts from
        kf::CResourceValidator kept;
        QString status;                   // the status text starts with it
        std::optional<QByteArray> after;  // the file afterwards; none: no file
    };
    const std::vector<Case> cases = {
        // Fresh, resumed, and whole answers to a range request: start over in the same file.
        {nginx.Url("/rom.bin"), {}, {}, "Success", rom},
        {nginx.Url("/rom.bin"), prefix, {}, "Success", rom},
        {nginx.Url("/rom.bin"), rom, {}, "Success", rom},  // 416 bytes */length: complete
        {fault.Url("/nolength"), {}, {}, "Success", FaultServer::Body(5000)},
        {nginx.Url("/norange/rom.bin"), prefix, {}, "Success", rom},
        {fault.Url("/r/ok"), resPrefix, v1, "Success", res},
        {fault.Url("/r/ok"), resPrefix, {"\"v0\"", {}, 20000}, "Success", res},  // If-Range: 200
        {fault.Url("/r/lower"), {}, {}, "Success", res},
        {fault.Url("/r/lower"), resPrefix, v1, "Success", res},
        {fault.Url("/r/ok"), res, v1, "Success", res},
        // A server that caps its range answers is asked for each next part until it is whole;
        // a part that is not the asked one stops there, after the true bytes.
        {fault.Url("/r/capped"), resPrefix, v1, "Success", res},
        {fault.Url("/r/capped"), resPrefix, {}, "Success", res},
        {fault.Url("/r/capped-close"), resPrefix, v1, "Success", res},
        {fault.Url("/r/capped#sha256=") + resSha, resPrefix, v1, "Success", res},
        {fault.Url("/r/capped-close#sha256=") + resSha, resPrefix, {}, "Success", res},
        {fault.Url("/r/capped-drift"), resPrefix, v1,
         "Read Error (Bad partial answer: it starts at byte 7001, not at the asked byte 7000",
         res.left(7000)},
        // Bodies that end early keep the true bytes they brought, and say why.
        {fault.Url("/short"), {}, {}, "Read Error (", FaultServer::Body(40000)},
        {fault.Url("/chunked-drop"), {}, {}, "Read Error (", FaultServer::Body(1024)},
        {fault.Url("/whole-short"), prefix, {}, "Read Error (", FaultServer::Body(100)},
        {fault.Url("/r/cut-206"), resPrefix, v1, "Read Error (", res.left(1000 + 19000 / 2)},
        // Answers that are not the asked bytes reach no file.
        {fault.Url("/r/wrong-start"), resPrefix, v1,
         "Bad partial answer: it starts at byte 999, not at the asked byte 1000", resPrefix},
        {fault.Url("/r/no-content-range"), resPrefix, v1, "Bad partial answer: Content-Range",
         resPrefix},
        {fault.Url("/r/bad-content-range"), resPrefix, v1, "Bad partial answer: Content-Range",
         resPrefix},
        {fault.Url("/r/always-206"),
         {},
         {},
         "Bad partial answer: 206 to a request for the whole",
         none},
        {fault.Url("/r/grown"), resPrefix, v1, "Resource changed on the server", none},
        {fault.Url("/r/gzip"),
         {},
         {},
         "Encoded answer: the server sent the file as "
         "Content-Encoding gzip",
         none},
        {fault.Url("/r/empty"), resPrefix, v1, "Empty answer to a range request", resPrefix},
        {fault.Url("/r/empty"), {}, {}, "Download Error: the server sent an empty file", none},
        // A 416 that does not fit the partial file: it all comes again into the same file.
        {fault.Url("/r/shrink"), res.left(8000), {}, "Success", FaultServer::Body(5000)},
        {fault.Url("/r/ok"), FaultServer::Body(25000), {}, "Success", res},
        {fault.Url("/r/ok"), FaultServer::Body(25000), v1, "Success", res},
        {fault.Url("/r/416-bare"), resPrefix, {}, "Success", res},
        {nginx.Url("/forbidden/rom.bin"), prefix, {}, "403 error : Forbidden", prefix},
        {nginx.Url("/missing.bin"), prefix, {}, "404 error : Not Found", prefix},
        {nginx.Url("/missing.bin"), {}, {}, "404 error : Not Found", none},
        {fault.Url("/407"), prefix, {}, "407 error : Proxy Authentication Required", prefix},
        {nginx.Url("/error/rom.bin"), prefix, {}, "Download Error, status code : 500", prefix},
        // No answer at all: the reason is libcurl's.
        {QStringLiteral("http://127.0.0.1:%1/rom.bin").arg(refused.Port()),
         {},
         {},
         "No response: Failed to connect",
         none},
        {fault.Url("/redirect-ftp"), {}, {}, "No response: Protocol \"ftp\" not supported", none},
        {fault.Url("/garbage"), {}, {}, "No response: Received HTTP/0.9", none},
        // The checksum of the URL decides, fresh or resumed.
        {nginx.Url("/rom.bin#sha256=") + romSha, {}, {}, "Success", rom},
        {nginx.Url("/rom.bin#sha256=") + romSha.toUpper(), prefix, {}, "Success", rom},
        {nginx.Url("/rom.bin#sha256=") + QString(64, 'a'),
         prefix,
         {},
         "Checksum Error (the file's SHA-256 is " + romSha,
         none},
        {nginx.Url("/rom.bin#sha256=123"), {}, {}, "Bad checksum in the URL", none},
    };
    // Each case writes to its own file caseN, so nothing one case leaves on disk affects the next.
    // The checks require that the status starts with the expected text, that the outcome is
    // completed exactly when the status is "Success", and that the file exists only when the case
    // expects content, which then must match byte for byte.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString() + " from " + std::to_string(c.before.size()));
        const QString path = Local(QStringLiteral("case%1").arg(n++));
        if (!c.before.isEmpty()) {
            WriteFile(path, c.before);
        }
        job->BeginDownload(c.url, path, c.kept);
        ASSERT_TRUE(WaitFor([&] { return market.Outcome(c.url) != 0; }));
        const QString status = job->LastStatusText(c.url);
        EXPECT_TRUE(status.startsWith(c.status)) << status.toStdString();
        EXPECT_EQ(market.Outcome(c.url),
                  c.status == "Success" ? kf::WM_DOWNLOAD_COMPLETED : kf::WM_DOWNLOAD_FAILED);
        EXPECT_EQ(QFile::exists(path), c.after.has_value());
        if (c.after) {
            EXPECT_EQ(Sha256(ReadFile(path)), Sha256(*c.after))
                << "length " << ReadFile(path).size();
        }
        market.messages.clear();
    }
    // The "#sha256=" fragment must never reach nginx in any request path.
    for (const QString& line : nginx.AccessLog()) {
        EXPECT_FALSE(line.contains("sha256")) << "the fragment is never sent";
    }
}

// FaultServer's capped range answers cover 6000 bytes each. Resuming from 1000 therefore needs
// parts at 1000, 7000, 13000 and 19000. All of them must go over the one kept-alive connection.
TEST_F(DownloadJob, CappedPartsComeOneAfterAnotherOnOneConnection) {
    const QString path = Local("capped.bin");
    const QByteArray res = FaultServer::Body(FaultServer::kResourceSize);
    WriteFile(path, res.left(1000));
    const QString url = fault.Url("/r/capped");
    job->BeginDownload(url, path, {"\"v1\"", {}, FaultServer::kResourceSize});
    ASSERT_TRUE(WaitFor([&] { return market.Outcome(url) != 0; }));
    EXPECT_EQ(job->LastStatusText(url), "Success");
    EXPECT_EQ(ReadFile(path), res);
    QStringList ranges;
    for (const std::string& head : fault.Requests()) {
        for (const QString& line : QString::fromStdString(head).split("\r\n")) {
            if (line.startsWith("Range:")) {
                ranges << line;
            }
        }
    }
    EXPECT_EQ(ranges, QStringList({"Range: bytes=1000-", "Range: bytes=7000-",
                                   "Range: bytes=13000-", "Range: bytes=19000-"}));
    EXPECT_EQ(fault.Connections(), 1) << "the server kept its connection open";
}

// The hash of a resumed file's kept part is held up here: the owner's thread must go on
// turning its loop meanwhile, and the download must end only once the hash is whole.
TEST_F(DownloadJob, TheOwnersLoopTurnsWhileAResumeHashesItsKeptPart) {
    const QByteArray rom = nginx.Put("big.bin", RandomBytes(6 * 1024 * 1024, 21));
    const QString path = Local("big.bin");
    WriteFile(path, rom.left(5 * 1024 * 1024));
    const QString url = nginx.Url("/big.bin#sha256=") + QString::fromLatin1(Sha256(rom));

    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    int held = 0;
    // The hook runs for each piece of the kept part being hashed. Its first call records itself
    // and blocks on the condition variable, so hashing stalls while the test watches the owner's
    // loop.
    kf::CDownloadDigest::SetPieceHookForTesting([&] {
        std::unique_lock guard(lock);
        ++held;
        changed.notify_all();
        // Released by the test, or after a while so that a frozen loop fails instead of hanging.
        changed.wait_for(guard, std::chrono::seconds(60), [&] { return released; });
    });
    auto release = [&] {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    };
    // The destructor releases the hook and clears it on every exit from the test, an ASSERT
    // failure included. A blocked hashing thread never waits out its 60 s, and the hook never
    // refers to dead locals.
    struct Cleanup {
        std::function<void()> f;
        ~Cleanup() { f(); }
    } cleanup{[&] {
        release();
        kf::CDownloadDigest::SetPieceHookForTesting({});
    }};

    int turns = 0;
    // A 1 ms timer counts event-loop turns. The count only grows while the test thread's loop is
    // free, so a hash blocking that thread would leave it still.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(1);
    job->BeginDownload(url, path);
    // The whole file arrives while its first piece is still being hashed.
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(path).size() == rom.size(); }));
    const int before = turns;
    // Twenty further turns after the whole file has arrived show the loop running while the hash
    // is still held.
    ASSERT_TRUE(WaitFor([&] { return turns >= before + 20; }));
    EXPECT_TRUE(job->AnyRunning());
    EXPECT_EQ(market.Outcome(url), 0u) << "the end waits for the checksum";
    {
        std::lock_guard guard(lock);
        // Only the first piece reached the hook; hashing did not go past the block.
        EXPECT_EQ(held, 1);
    }

    release();
    ASSERT_TRUE(WaitFor([&] { return market.Outcome(url) != 0; }));
    EXPECT_EQ(job->LastStatusText(url), "Success");
    EXPECT_EQ(FileSha256(path), Sha256(rom));
}

TEST_F(DownloadJob, KeepsTheValidatorAndAChangedResourceComesWholeIntoTheSameFile) {
    const QByteArray v1 = nginx.Put("rom.bin", RandomBytes(64 * 1024, 11));
    const QString url = nginx.Url("/rom.bin");
    const QString path = Local("rom.bin");
    std::vector<kf::CResourceValidator> learned;
    // The sink receives the validator learned from each download's answer, and this test expects
    // exactly one call per run.
    job->SetValidatorSink([&](const QString& u, const kf::CResourceValidator& v) {
        EXPECT_EQ(u, url);
        learned.push_back(v);
    });
    EXPECT_EQ(Run(url, path), "Success");
    ASSERT_EQ(learned.size(), 1u);
    EXPECT_FALSE(learned[0].etag.isEmpty());
    EXPECT_FALSE(learned[0].lastModified.isEmpty());
    EXPECT_EQ(learned[0].totalLength, v1.size());

    // The file changes on the server while ours is partial: If-Range gets the new one whole.
    WriteFile(path, v1.left(1000));
    const QByteArray v2 = nginx.Put("rom.bin", RandomBytes(70 * 1024, 12));
    market.messages.clear();
    // Passing the stored validator makes the resume send If-Range. The content has changed, so
    // nginx answers 200 to the "bytes=1000-" request, and the whole 70 KiB new file replaces the
    // 1000-byte partial in the same path.
    job->BeginDownload(url, path, learned[0]);
    ASSERT_TRUE(WaitFor([&] { return market.Outcome(url) != 0; }));
    EXPECT_EQ(job->LastStatusText(url), "Success");
    EXPECT_EQ(FileSha256(path), Sha256(v2));
    EXPECT_TRUE(nginx.AccessLog().last().contains("200 range=[bytes=1000-]"))
        << nginx.AccessLog().last().toStdString();
    ASSERT_EQ(learned.size(), 2u);
    EXPECT_EQ(learned[1].totalLength, v2.size());
}

TEST_F(DownloadJob, GivesUpOnWhatHangsWithTheReasonAndKeepsTheTrueBytes) {
    struct Case {
        int idleMs, totalMs;
        const char* path;
        const char* status;
        std::optional<QByteArray> after;
    };
    const Case cases[] = {
        {1000, 0, "/hang", "No response: nothing received for 1 s", std::nullopt},
        {1000, 0, "/hang-body", "Read Error (nothing received for 1 s)", FaultServer::Body(10)},
        {0, 1500, "/hang-body", "Timed out: the download took longer than 1.5 s",
         FaultServer::Body(10)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Only the idle and total limits vary between cases; 1000 ms shows up as "1 s" and 1500 ms
        // as "1.5 s" in the status.
        job->SetTimeLimits(2000, c.idleMs, c.totalMs);
        const QString url = fault.Url(c.path);
        const QString path = Local(QStringLiteral("hang%1").arg(n++));
        EXPECT_EQ(Run(url, path), c.status);
        EXPECT_EQ(market.Outcome(url), kf::WM_DOWNLOAD_FAILED);
        // /hang sends nothing, so no file is left; /hang-body sends 10 bytes and then stalls, and
        // those 10 bytes stay on disk.
        EXPECT_EQ(QFile::exists(path), c.after.has_value());
        if (c.after) {
            EXPECT_EQ(ReadFile(path), *c.after);
        }
        // The engine must have dropped the timed-out download before the next case starts.
        EXPECT_TRUE(WaitFor([&] { return job->LiveCount() == 0; }));
        market.messages.clear();
    }
}

TEST_F(DownloadJob, AServerThatSendsAlmostNothingFailsAndKeepsThePartial) {
    job->SetTimeLimits(2000, 0, 0);
    // A server sending under 1024 bytes a second for 1500 ms fails the download; the bytes it did
    // send stay in the file.
    job->SetLowSpeedLimit(1024, 1500);
    const QString url = fault.Url("/trickle");
    const QString path = Local("trickle");
    const QString status = Run(url, path);
    EXPECT_TRUE(status.startsWith("Read Error (the server sends almost nothing"))
        << status.toStdString();
    EXPECT_EQ(market.Outcome(url), kf::WM_DOWNLOAD_FAILED);
    const QByteArray kept = ReadFile(path);
    EXPECT_GT(kept.size(), 0);
    // The kept bytes must be exactly the start of FaultServer's body, whatever their count.
    EXPECT_EQ(kept, FaultServer::Body(int(kept.size())));
}

TEST_F(DownloadJob, StatusTextTable) {
    struct Row {
        int status;
        qint64 contentLength, received;
        bool read;
        qint64 range;
        const char* text;
    };
    // Cases for StatusText(status, contentLength, received, read flag, range). A 206 that
    // delivered all of its 10 bytes succeeds; one byte short with the flag set is a Read Error. A
    // 200 with unknown length depends on the flag. A 200 to a request with a non-zero range gives
    // the "not support range" text. Other statuses give "Download Error" with the code.
    const Row rows[] = {
        {206, 10, 10, false, 5, "Success"},
        {206, 10, 9, true, 5, "Read Error"},
        {200, 0, 7, true, 0, "Success"},
        {200, 0, 7, false, 0, "Read Error"},
        {200, 0, 7, false, 9, "Read Error ( not support range )"},
        {0, 0, 0, false, 0, "Download Error, status code : 0"},
        {302, 0, 0, true, 0, "Download Error, status code : 302"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(
            CDownloadThread::StatusText(r.status, r.contentLength, r.received, r.read, r.range),
            r.text);
    }
    // The success test ignores case.
    EXPECT_TRUE(CDownloadThread::IsSuccess("SUCCESS"));
}

TEST_F(DownloadJob, AFullDiskFailsTheDownloadInsteadOfCompletingIt) {
    nginx.Put("rom.bin", RandomBytes(2 * 1024 * 1024, 6));
    const QString url = nginx.Url("/rom.bin");
    // Writes to /dev/full fail with ENOSPC, and the status text carries the system's message.
    EXPECT_EQ(Run(url, "/dev/full"), "Write Error: No space left on device");
    EXPECT_EQ(market.Outcome(url), kf::WM_DOWNLOAD_FAILED);
    // Delivers any messages still queued, so a late second end message would show up in the count
    // below.
    QCoreApplication::processEvents();
    int ends = 0;
    for (const auto& m : market.messages) {
        ends += m.message == kf::WM_DOWNLOAD_COMPLETED || m.message == kf::WM_DOWNLOAD_FAILED;
    }
    EXPECT_EQ(ends, 1);
}

TEST_F(DownloadJob, AFileThatCannotBeOpenedIsReportedAsFailedAfterTheCall) {
    const QString url = nginx.Url("/rom.bin");
    // BeginDownload returns false at once, but the failed message is posted for later, never
    // delivered during the call itself.
    EXPECT_FALSE(job->BeginDownload(url, Local("missing-folder/rom.bin")));
    EXPECT_TRUE(market.messages.empty()) << "not in the middle of the caller";
    EXPECT_EQ(job->LiveCount(), 0u);
    ASSERT_TRUE(WaitFor([&] { return market.Outcome(url) != 0; }));
    EXPECT_EQ(market.Outcome(url), kf::WM_DOWNLOAD_FAILED);
    EXPECT_TRUE(job->LastStatusText(url).startsWith("File could not be opened"));

    // A file another download is writing is refused rather than interleaved.
    const QString busy = fault.Url("/hang-body");
    ASSERT_TRUE(job->BeginDownload(busy, Local("shared.zip")));
    // Reusing a path that a live download is writing returns false and sets the status right away;
    // the hanging download stays the only live one.
    EXPECT_FALSE(job->BeginDownload(url, Local("shared.zip")));
    EXPECT_EQ(job->LastStatusText(url), "File is being written by another download");
    EXPECT_EQ(job->LiveCount(), 1u);
}

TEST_F(DownloadJob, TwoDownloadsReportInIdOrderAndUnknownLengthIsZero) {
    const QString hang = fault.Url("/hang");
    const QString body = fault.Url("/hang-body");
    job->BeginDownload(hang, Local("a"));
    job->BeginDownload(body, Local("b"));
    // Waiting for three progress reports from the second download means several reporting rounds
    // have passed for both.
    ASSERT_TRUE(WaitFor([&] { return market.Progress(body).size() >= 3; }));
    std::vector<QString> order;
    for (const auto& m : market.messages) {
        ASSERT_EQ(m.message, kf::WM_DOWNLOAD_PROGRESS);
        // Each progress message's text starts with its URL followed by '@', which tells the two
        // downloads apart.
        order.push_back(m.text.startsWith(hang + '@') ? "a" : "b");
    }
    // Within each reporting round, the first download started reports before the second.
    for (size_t i = 0; i + 1 < order.size(); i += 2) {
        EXPECT_EQ(order[i], "a");
        EXPECT_EQ(order[i + 1], "b");
    }
    // No headers yet: length 0. Headers known: the announced length, and the 10 bytes written.
    EXPECT_EQ(market.Progress(hang).back(), QStringList({"0", "0", "0"}));
    // /hang-body announced 1000000 bytes and wrote 10 of them.
    EXPECT_EQ(market.Progress(body).back().mid(0, 2), QStringList({"10", "1000000"}));
    // Destroying the engine while both downloads hang must leave the 10 written bytes in file b.
    job.reset();  // ends with both still hanging
    EXPECT_EQ(QFile(Local("b")).size(), 10);
}

}  // namespace
