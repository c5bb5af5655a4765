/*
 * Prints transfer progress in one of three modes, chosen from --quiet and whether the output is a
 * terminal. Update records each count and decides, by the clock and by tenths of the total,
 * whether Draw runs. Draw works out this run's speed and writes either a redrawn terminal line or
 * a plain line. Note and Finish share the drawn width and last-draw time with Draw, so a stage
 * line can clear the bar and the next count redraws it.
 */
#include "progressprinter.h"

#include <unistd.h>
#include <QTextStream>

#include <algorithm>
#include <chrono>

namespace kfcli {
namespace {

// Read by ModeFor only at construction, so a printer keeps the mode it started with.
bool g_quiet = false;

// A terminal is redrawn at most this often; the last count is always drawn at the end.
constexpr qint64 kRedrawMs = 100;
// A plain line at least this often while the count moves.
constexpr qint64 kLineEveryMs = 5000;

qint64 SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Minutes and seconds, with hours only when there is at least one: 65 s gives "1:05", 3725 s gives
// "1:02:05".
QString Duration(qint64 seconds) {
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    return h > 0 ? QStringLiteral("%1:%2:%3")
                       .arg(h)
                       .arg(m, 2, 10, QLatin1Char('0'))
                       .arg(s, 2, 10, QLatin1Char('0'))
                 : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

}  // namespace

void SetQuiet(bool quiet) {
    g_quiet = quiet;
}

bool Quiet() {
    return g_quiet;
}

void Note(const QString& text) {
    if (!g_quiet) {
        QTextStream(stdout) << text << Qt::endl;
    }
}

// Divides by 1024, up to TiB, with one decimal; below 1 KiB the exact integer is shown: 1536 gives
// "1.5 KiB", 1000 gives "1000 B".
QString HumanBytes(qint64 bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    return unit == 0
               ? QStringLiteral("%1 B").arg(bytes)
               : QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

ProgressPrinter::Mode ProgressPrinter::ModeFor(FILE* out) {
    if (g_quiet) {
        return Mode::Silent;
    }
    return ::isatty(::fileno(out)) == 1 ? Mode::Terminal : Mode::Lines;
}

ProgressPrinter::ProgressPrinter(QString label, FILE* out)
    : ProgressPrinter(std::move(label), out, ModeFor(out), SteadyMs) {}

ProgressPrinter::ProgressPrinter(QString label, FILE* out, Mode mode, Clock clock)
    : m_label(std::move(label)), m_out(out), m_mode(mode), m_clock(std::move(clock)) {}

ProgressPrinter::~ProgressPrinter() {
    Finish();
}

void ProgressPrinter::SetTotal(qint64 total) {
    m_total = std::max<qint64>(total, 0);
}

QString ProgressPrinter::Describe(qint64 done, double speed) const {
    QString text = m_label + QLatin1Char(' ');
    const bool known = m_total > 0;
    const int percent = known ? int(std::clamp<qint64>(done * 100 / m_total, 0, 100)) : 0;
    if (known) {
        text += QStringLiteral("%1% ").arg(percent, 3) + HumanBytes(done) + QStringLiteral(" / ") +
                HumanBytes(m_total);
    } else {
        text += HumanBytes(done);
    }
    if (speed >= 0) {
        text += QStringLiteral(", ") + HumanBytes(qint64(speed)) + QStringLiteral("/s");
        // Time left rounds up to whole seconds: 150 MiB left at 10 MiB/s gives "0:15 left". It is
        // left out once the total is reached or while the speed is zero.
        if (known && done < m_total && speed > 0) {
            text += QStringLiteral(", ") +
                    Duration(qint64(double(m_total - done) / speed + 0.999)) +
                    QStringLiteral(" left");
        }
    }
    return text;
}

void ProgressPrinter::Update(qint64 done) {
    // A repeated count draws nothing.
    if (m_mode == Mode::Silent || done == m_done) {
        return;
    }
    const qint64 now = m_clock();
    if (m_startMs < 0) {
        m_startMs = now;
        m_firstDone = done;
    }
    m_done = done;
    if (m_mode == Mode::Terminal) {
        const bool whole = m_total > 0 && done >= m_total;
        // The first count, a count that reaches the total, and any count 100 ms after the last
        // drawing are drawn; other counts only update m_done for Finish.
        if (m_lastDrawMs < 0 || whole || now - m_lastDrawMs >= kRedrawMs) {
            Draw(now);
        }
        return;
    }
    // With a total of 1000, a count of 250 gives step 2. A line is printed when the step passes
    // the last one printed (step 0 never counts as new), or when 5 s have passed since the last
    // line, or since the first count if there is no line yet.
    const int step = m_total > 0 ? int(std::clamp<qint64>(done * 10 / m_total, 0, 10)) : -1;
    const bool newStep = step > m_lastStep && step > 0;
    const bool due =
        m_lastDrawMs >= 0 ? now - m_lastDrawMs >= kLineEveryMs : now - m_startMs >= kLineEveryMs;
    if (newStep || due) {
        m_lastStep = std::max(m_lastStep, step);
        Draw(now);
    }
}

void ProgressPrinter::Draw(qint64 now) {
    // The speed of this run: what was there at the first count does not count.
    const double speed =
        now > m_startMs ? double(m_done - m_firstDone) * 1000.0 / double(now - m_startMs) : -1.0;
    const QString text = Describe(m_done, speed);
    if (m_mode == Mode::Terminal) {
        // Padded over what the last drawing left on the line.
        Write(QLatin1Char('\r') + text.leftJustified(m_drawnWidth));
        m_drawnWidth = int(text.size());
    } else {
        Write(text + QLatin1Char('\n'));
    }
    m_drawnDone = m_done;
    m_lastDrawMs = now;
}

void ProgressPrinter::Write(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    // Flushed so that a line ending in '\r', with no newline, shows at once.
    std::fflush(m_out);
}

void ProgressPrinter::Note(const QString& text) {
    if (m_mode == Mode::Silent) {
        return;
    }
    if (m_mode == Mode::Terminal && m_drawnWidth > 0) {
        // The bar is blanked with spaces and the cursor returned, so the stage line starts on an
        // empty line.
        Write(QStringLiteral("\r") + QString(m_drawnWidth, QLatin1Char(' ')) +
              QStringLiteral("\r"));
        m_drawnWidth = 0;
        m_lastDrawMs = -1;  // drawn again at the next count
    }
    Write(text + QLatin1Char('\n'));
}

void ProgressPrinter::Finish() {
    if (m_mode == Mode::Silent) {
        return;
    }
    // Draws the last count when throttling skipped it. m_done stays -1 until the first Update, so
    // a printer that never counted draws nothing. A second call finds nothing left to do.
    if (m_done >= 0 && m_drawnDone != m_done) {
        Draw(m_clock());
    }
    if (m_drawnWidth > 0) {
        Write(QStringLiteral("\n"));
        m_drawnWidth = 0;
    }
}

}  // namespace kfcli
