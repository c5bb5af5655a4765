#include "downloads/downloadthread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "marketstub.h"
#include "support/testservers.h"

namespace {

using namespace kftest;
using kf::CDownloadThread;

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

class DownloadJob : public ::testing::Test {
protected:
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
    std::unique_ptr<CDownloadThread> job;
};

TEST_F(DownloadJob, CutDownloadResumesFromTheFilesLengthToTheSameBytes) {
    const QByteArray source = nginx.Put("rom.bin", RandomBytes(3 * 1024 * 1024, 3));
    const QString url = nginx.Url("/rom.bin");
    const QString path = Local("rom.bin");

    EXPECT_EQ(Run(url, path), "Success");
    EXPECT_EQ(market.Outcome(url), kf::WM_DOWNLOAD_COMPLETED);
    EXPECT_EQ(FileSha256(path), Sha256(source));
    EXPECT_TRUE(nginx.AccessLog().last().contains("200 range=[-]")) << "no Range when fresh";

    const int cut = QRandomGenerator::global()->bounded(1, int(source.size()) - 1);
    SCOPED_TRACE(cut);
    WriteFile(path, source.left(cut));
    market.messages.clear();
    EXPECT_EQ(Run(url, path), "Success");
    EXPECT_EQ(FileSha256(path), Sha256(source));
    EXPECT_TRUE(nginx.AccessLog().last().contains(QStringLiteral("206 range=[bytes=%1-]").arg(cut)))
        << nginx.AccessLog().last().toStdString();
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
    EXPECT_GT(lastLength, 100 * 1024);
}

TEST_F(DownloadJob, EveryStatusRowAgainstRealServersAndOnlyRequestedBytesReachTheFile) {
    const QByteArray rom = nginx.Put("rom.bin", RandomBytes(64 * 1024, 5));
    nginx.Put("norange/rom.bin", rom);
    nginx.Put("forbidden/rom.bin", rom);
    nginx.Put("error/rom.bin", rom);
    RefusedPort refused;
    const QByteArray prefix = rom.left(1000);
    struct Case {
        QString url;
        QByteArray before;  // the partial file the download starts from
        QString status;
        QByteArray after;  // the file afterwards
    };
    const std::vector<Case> cases = {
        {nginx.Url("/rom.bin"), {}, "Success", rom},
        {nginx.Url("/rom.bin"), prefix, "Success", rom},
        {fault.Url("/nolength"), {}, "Success", FaultServer::Body(5000)},
        {fault.Url("/short"), {}, "Read Error", FaultServer::Body(40000)},
        {fault.Url("/chunked-drop"), {}, "Read Error", FaultServer::Body(1024)},
        {nginx.Url("/norange/rom.bin"), prefix, "Success ( not support range )", prefix},
        {fault.Url("/whole-short"), prefix, "Read Error ( not support range )", prefix},
        {nginx.Url("/forbidden/rom.bin"), prefix, "403 error : Forbidden", prefix},
        {nginx.Url("/missing.bin"), prefix, "404 error : Not Found", prefix},
        {fault.Url("/407"), prefix, "407 error : Proxy Authentication Required", prefix},
        {nginx.Url("/error/rom.bin"), prefix, "Download Error, status code : 500", prefix},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString() + " from " + std::to_string(c.before.size()));
        const QString path = Local(QStringLiteral("case%1").arg(n++));
        if (!c.before.isEmpty()) {
            WriteFile(path, c.before);
        }
        EXPECT_EQ(Run(c.url, path), c.status);
        EXPECT_EQ(market.Outcome(c.url),
                  c.status == "Success" ? kf::WM_DOWNLOAD_COMPLETED : kf::WM_DOWNLOAD_FAILED);
        EXPECT_EQ(Sha256(ReadFile(path)), Sha256(c.after));
        market.messages.clear();
    }

    // No answer at all fails at once, before any body.
    const QString unreachable = QStringLiteral("http://127.0.0.1:%1/rom.bin").arg(refused.Port());
    EXPECT_TRUE(Run(unreachable, Local("refused")).startsWith("No response"));
    EXPECT_EQ(market.Outcome(unreachable), kf::WM_DOWNLOAD_FAILED);
}

TEST_F(DownloadJob, StatusTextTable) {
    struct Row {
        int status;
        qint64 contentLength, received;
        bool read;
        qint64 range;
        const char* text;
    };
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
    EXPECT_TRUE(CDownloadThread::IsSuccess("SUCCESS"));
}

TEST_F(DownloadJob, AFullDiskFailsTheDownloadInsteadOfCompletingIt) {
    nginx.Put("rom.bin", RandomBytes(2 * 1024 * 1024, 6));
    const QString url = nginx.Url("/rom.bin");
    EXPECT_EQ(Run(url, "/dev/full"), "Write Error: No space left on device");
    EXPECT_EQ(market.Outcome(url), kf::WM_DOWNLOAD_FAILED);
    QCoreApplication::processEvents();
    int ends = 0;
    for (const auto& m : market.messages) {
        ends += m.message == kf::WM_DOWNLOAD_COMPLETED || m.message == kf::WM_DOWNLOAD_FAILED;
    }
    EXPECT_EQ(ends, 1);
}

TEST_F(DownloadJob, AFileThatCannotBeOpenedIsReportedAsFailedAfterTheCall) {
    const QString url = nginx.Url("/rom.bin");
    EXPECT_FALSE(job->BeginDownload(url, Local("missing-folder/rom.bin")));
    EXPECT_TRUE(market.messages.empty()) << "not in the middle of the caller";
    EXPECT_EQ(job->LiveCount(), 0u);
    ASSERT_TRUE(WaitFor([&] { return market.Outcome(url) != 0; }));
    EXPECT_EQ(market.Outcome(url), kf::WM_DOWNLOAD_FAILED);
    EXPECT_TRUE(job->LastStatusText(url).startsWith("File could not be opened"));

    // A file another download is writing is refused rather than interleaved.
    const QString busy = fault.Url("/hang-body");
    ASSERT_TRUE(job->BeginDownload(busy, Local("shared.zip")));
    EXPECT_FALSE(job->BeginDownload(url, Local("shared.zip")));
    EXPECT_EQ(job->LastStatusText(url), "File is being written by another download");
    EXPECT_EQ(job->LiveCount(), 1u);
}

TEST_F(DownloadJob, TwoDownloadsReportInIdOrderAndUnknownLengthIsZero) {
    const QString hang = fault.Url("/hang");
    const QString body = fault.Url("/hang-body");
    job->BeginDownload(hang, Local("a"));
    job->BeginDownload(body, Local("b"));
    ASSERT_TRUE(WaitFor([&] { return market.Progress(body).size() >= 3; }));
    std::vector<QString> order;
    for (const auto& m : market.messages) {
        ASSERT_EQ(m.message, kf::WM_DOWNLOAD_PROGRESS);
        order.push_back(m.text.startsWith(hang + '@') ? "a" : "b");
    }
    for (size_t i = 0; i + 1 < order.size(); i += 2) {
        EXPECT_EQ(order[i], "a");
        EXPECT_EQ(order[i + 1], "b");
    }
    // No headers yet: length 0. Headers known: the announced length, and the 10 bytes written.
    EXPECT_EQ(market.Progress(hang).back(), QStringList({"0", "0", "0"}));
    EXPECT_EQ(market.Progress(body).back().mid(0, 2), QStringList({"10", "1000000"}));
    job.reset();  // ends with both still hanging
    EXPECT_EQ(QFile(Local("b")).size(), 10);
}

}  // namespace
