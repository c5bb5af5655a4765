/*
 * Drives ProgressPrinter through a pipe or a pseudo-terminal and checks what reaches the reading
 * end. It covers the mode ModeFor picks for each output and under SetQuiet, the single terminal
 * line redrawn with speed and time left, how often the line mode prints, and how a Note clears a
 * half-drawn terminal line. The timing tests pass a lambda that reads a local `now`. The clock
 * therefore moves only when the test sets it, and the results never depend on real time.
 */
#include "progressprinter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace {

using kfcli::ProgressPrinter;

constexpr qint64 kMiB = 1024 * 1024;

// One end that the printer writes to and the other that the test reads: a pipe, or a
// pseudo-terminal whose writing side is a terminal as isatty sees it.
class Channel {
public:
    // With terminal true, openpty puts the master in fds[0] and the slave in fds[1]. The printer
    // writes to the slave, which isatty reports as a terminal, and the test reads the master. A
    // pipe gives the same read and write layout.
    explicit Channel(bool terminal) {
        int fds[2] = {-1, -1};
        if (terminal) {
            EXPECT_EQ(::openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr), 0);
            m_read = fds[0];
            m_write = ::fdopen(fds[1], "w");
        } else {
            // O_CLOEXEC keeps these descriptors out of child processes. The read end is then made
            // non-blocking so that Take can drain it without waiting.
            EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
            m_read = fds[0];
            m_write = ::fdopen(fds[1], "w");
        }
        ::fcntl(m_read, F_SETFL, O_NONBLOCK);
    }
    // Closing the FILE also closes its descriptor, so the write side is released before the read
    // end.
    ~Channel() {
        std::fclose(m_write);
        ::close(m_read);
    }
    FILE* Out() const { return m_write; }
    // What was written so far (a terminal turns "\n" into "\r\n": undone here).
    QString Take() {
        // The FILE buffers writes, so without this flush recent output would still be in memory
        // and read would miss it.
        std::fflush(m_write);
        QByteArray bytes;
        char buf[4096];
        ssize_t n;
        // Because the read end is non-blocking, read returns -1 once it is drained, and the loop
        // ends instead of blocking.
        while ((n = ::read(m_read, buf, sizeof buf)) > 0) {
            bytes.append(buf, n);
        }
        return QString::fromLocal8Bit(bytes).replace("\r\n", "\n");
    }

private:
    int m_read = -1;
    FILE* m_write = nullptr;
};

// A printer built on the pipe with no explicit mode must print nothing while quiet is on, through
// SetTotal, Note and Update alike.
TEST(ProgressPrinter, TheModeFollowsTheOutputAndQuiet) {
    Channel tty(true), pipe(false);
    EXPECT_EQ(ProgressPrinter::ModeFor(tty.Out()), ProgressPrinter::Mode::Terminal);
    EXPECT_EQ(ProgressPrinter::ModeFor(pipe.Out()), ProgressPrinter::Mode::Lines);
    kfcli::SetQuiet(true);
    EXPECT_EQ(ProgressPrinter::ModeFor(tty.Out()), ProgressPrinter::Mode::Silent);
    {
        ProgressPrinter silent(QStringLiteral("sent"), pipe.Out());
        silent.SetTotal(100);
        silent.Note(QStringLiteral("a stage"));
        silent.Update(50);
        silent.Update(100);
    }
    // Quiet is turned off again before the check so that it does not stay on for the tests that
    // follow.
    kfcli::SetQuiet(false);
    EXPECT_EQ(pipe.Take(), "") << "--quiet prints nothing but the verdict";
}

TEST(ProgressPrinter, ATerminalGetsOneLineRedrawnWithSpeedAndTimeLeft) {
    Channel tty(true);
    qint64 now = 0;
    QString out;
    {
        ProgressPrinter p(QStringLiteral("sent"), tty.Out(), ProgressPrinter::ModeFor(tty.Out()),
                          [&now] { return now; });
        p.SetTotal(10 * kMiB);
        for (int i = 0; i <= 100; ++i) {
            // Traced: at i = 50, now is 2500 ms and 5 MiB have been sent, which gives 2.0 MiB/s.
            // The remaining 5 MiB then take 2.5 s, shown as 0:03. The run spans 5000 ms, so about
            // 50 drawings fit, under the 60 allowed below.
            now = i * 50;  // 20 counts a second, a redraw at most every 100 ms
            p.Update(qint64(i) * kMiB / 10);
            if (i == 50) {
                out = tty.Take();
                EXPECT_EQ(out.count('\n'), 0) << "redrawn in place, no new lines";
            }
        }
        // Finish draws the final state without a time left and ends the line with its only
        // newline.
        p.Finish();
    }
    out += tty.Take();
    EXPECT_EQ(out.count('\n'), 1) << "the line ends once, at the end";
    EXPECT_TRUE(out.endsWith('\n'));
    QStringList draws;
    // Each drawing starts with a carriage return, so splitting on it gives one entry per drawing.
    for (const QString& draw : out.split('\r', Qt::SkipEmptyParts)) {
        draws << draw.trimmed();  // each drawing is padded over the one before
    }
    EXPECT_LE(draws.size(), 60) << "not one drawing per count";
    EXPECT_EQ(draws.last(), "sent 100% 10.0 MiB / 10.0 MiB, 2.0 MiB/s");
    EXPECT_TRUE(draws.contains("sent  50% 5.0 MiB / 10.0 MiB, 2.0 MiB/s, 0:03 left"))
        << out.toStdString();
}

TEST(ProgressPrinter, APipeGetsALineEveryTenPerCentOrEveryFiveSeconds) {
    struct Case {
        const char* name;
        qint64 total;
        int counts;
        qint64 stepMs;
        int lines;  // progress lines, the last one included
    };
    const Case cases[] = {
        {"fast, known length", 1000, 1000, 1, 10},
        {"slow, known length: ten steps and a line 5 s after each line", 1000, 100, 1000, 20},
        {"unknown length: every 5 s and the last count", 0, 23, 1000, 4 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Channel pipe(false);
        qint64 now = 0;
        {
            ProgressPrinter p(QStringLiteral("downloaded"), pipe.Out(),
                              ProgressPrinter::ModeFor(pipe.Out()), [&now] { return now; });
            p.SetTotal(c.total);
            for (int i = 1; i <= c.counts; ++i) {
                now += c.stepMs;
                p.Update(c.total > 0 ? i * c.total / c.counts : i * 1000);
            }
            p.Finish();
            // A Note after Finish must land on its own line, which the test checks as the last
            // line being "done".
            p.Note(QStringLiteral("done"));
        }
        const QString out = pipe.Take();
        EXPECT_FALSE(out.contains('\r'));
        QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.takeLast(), "done");
        EXPECT_EQ(lines.size(), c.lines) << out.toStdString();
        for (const QString& line : lines) {
            EXPECT_TRUE(line.startsWith("downloaded ")) << line.toStdString();
        }
    }
}

// Expected bytes: the 40% drawing, then a carriage return, spaces over the old text and another
// carriage return, and finally the note with its newline.
TEST(ProgressPrinter, ANoteOnATerminalClearsTheLineFirst) {
    Channel tty(true);
    qint64 now = 0;
    ProgressPrinter p(QStringLiteral("copied"), tty.Out(), ProgressPrinter::Mode::Terminal,
                      [&now] { return now; });
    p.SetTotal(100);
    p.Update(40);
    p.Note(QStringLiteral("The package is on the phone."));
    const QString out = tty.Take();
    EXPECT_TRUE(
        out.contains(QRegularExpression("^\\rcopied  40% 40 B / 100 B\\r +\\r"
                                        "The package is on the phone\\.\\n$")))
        << out.toStdString();
}

}  // namespace
